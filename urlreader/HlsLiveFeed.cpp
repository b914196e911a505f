/*
 * Turns a live playlist into a byte stream held in memory. The worker in Run is the one thread
 * that reloads the playlist and fetches, and it appends finished segments to m_chunks; Read copies
 * out of them and drops old ones, which makes room for the worker again. Both sides share their
 * state under m_m and wake each other through m_cv. The lock is released around each network
 * fetch, so a slow server does not hold up reads of bytes that are already here.
 */
#include "urlreader/HlsLiveFeed.h"

#include <algorithm>
#include <cstring>

#include "urlreader/HlsMp4Fix.h"
#include "urlreader/HttpUrl.h"

namespace {

class SteadyTimer : public HlsLiveFeed::Timer {
public:
    HlsLiveFeed::Clock::time_point Now() override { return HlsLiveFeed::Clock::now(); }
    void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                   HlsLiveFeed::Clock::time_point until,
                   const std::function<bool()>& wake) override {
        cv.wait_until(lock, until, wake);
    }
};

// Divides the tick rate first, so no product can overflow; this needs a rate that is a whole
// multiple of 1000000 per second.
std::chrono::microseconds Micros(HlsTicks ticks) {
    return std::chrono::microseconds(ticks / (kHlsTicksPerSecond / 1000000));
}

}  // namespace

HlsLiveFeed::Timer& HlsLiveFeed::RealTimer() {
    static SteadyTimer timer;
    return timer;
}

// The worker starts in the body, not in the initializer list, because Run uses members that must
// all be constructed by then.
HlsLiveFeed::HlsLiveFeed(const HlsMediaPlaylist& first, Clock::time_point loadedAt,
                         Fetcher* fetcher, Timer* timer, DiagnosticSink sink)
    : m_fetcher(fetcher), m_timer(timer), m_sink(std::move(sink)), m_window(first),
      m_loadedAt(loadedAt) {
    m_worker = std::thread([this] { Run(); });
}

HlsLiveFeed::~HlsLiveFeed() { Stop(); }

// The flag is set under the lock and before Cancel, so a worker whose fetch is cut short finds it
// when it takes the lock back and does not try again. The join runs without the lock, which the
// worker needs in order to leave. A second call finds nothing to join, and a call on the worker
// itself skips the join, which would wait for itself.
void HlsLiveFeed::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_m);
        m_stopping = true;
    }
    m_cv.notify_all();
    m_fetcher->Cancel();
    if (m_worker.joinable() && m_worker.get_id() != std::this_thread::get_id())
        m_worker.join();
}

// Called with m_m held, so the sink must not call back into the feed: GetStats, for one, would
// lock the same mutex again.
void HlsLiveFeed::Report(const std::string& problem) const {
    if (m_sink)
        m_sink("URL Reader: HLS: " + problem + "\n");
}

// A chunk read only in part still counts. With chunks ending at 100, 200 and 300 and m_readTo at
// 150, two are ahead.
std::size_t HlsLiveFeed::ChunksAhead() const {
    return static_cast<std::size_t>(std::count_if(
        m_chunks.begin(), m_chunks.end(), [this](const Chunk& c) { return c.End() > m_readTo; }));
}

void HlsLiveFeed::Held() {
    std::size_t held = m_init.size();
    for (const Chunk& c : m_chunks)
        held += c.bytes.size();
    m_stats.heldBytes = held;
    m_stats.mostHeldBytes = std::max(m_stats.mostHeldBytes, held);
}

// Each pass does the first thing that applies: a reload that is due, a fetch if there is room, the
// end, or a wait. Reloads come before fetches so that a long queue cannot keep the window from
// learning of new segments while the server still lists them.
void HlsLiveFeed::Run() {
    std::unique_lock<std::mutex> lock(m_m);
    while (!m_stopping && !m_failed) {
        const Clock::time_point reloadAt = m_loadedAt + Micros(m_window.ReloadDelay());
        if (!m_window.Ended() && m_timer->Now() >= reloadAt) {
            Reload(lock);
            continue;
        }
        if (!m_window.Empty() && ChunksAhead() < kAheadSegments) {
            // A copy, because Pop destroys the element that Front refers to.
            const HlsSegment segment = m_window.Front();
            m_window.Pop();
            TakeSegment(lock, segment);
            continue;
        }
        // From here m_end is final: Length starts to answer, and a read waiting at the end returns
        // short.
        if (m_window.Ended() && m_window.Empty()) {
            m_ended = true;
            m_cv.notify_all();
            return;
        }
        // This wait has no time limit: while nothing reads, no reloads are made either. Read wakes
        // it after moving m_readTo.
        if (!m_window.Empty()) {
            // Full: the reads make room first; a reload overdue then comes at once.
            m_cv.wait(lock, [this] { return m_stopping || ChunksAhead() < kAheadSegments; });
            continue;
        }
        m_timer->WaitUntil(lock, m_cv, reloadAt, [this] { return m_stopping; });
    }
    // Reads may be waiting for bytes that will not come now; they wake to see the stop or the
    // failure.
    m_cv.notify_all();
}

// The load time is taken before the fetch, so the delay runs from the start of a load, and a
// failed reload also waits a full delay instead of being repeated at once.
void HlsLiveFeed::Reload(std::unique_lock<std::mutex>& lock) {
    m_loadedAt = m_timer->Now();
    ++m_stats.reloads;
    lock.unlock();
    std::string text;
    std::wstring url;
    const bool fetched = m_fetcher->Playlist(&text, &url);
    HlsPlaylist playlist;
    if (fetched)
        playlist = ParseHlsPlaylist(text, url);
    lock.lock();
    if (m_stopping || !fetched)
        return;  // the next reload tries again
    // Anything but a media playlist leaves the window as it was, and the segments already queued
    // are still fetched.
    if (playlist.kind != HlsPlaylist::Kind::Media) {
        Report("a reload of the live playlist was refused: " +
               (playlist.kind == HlsPlaylist::Kind::Master ? std::string("a master playlist")
                                                           : playlist.problem));
        return;
    }
    const HlsReload result = m_window.Merge(playlist.media);
    if (!result.problem.empty())
        Report(result.problem);
}

// The order matters: the patches go in before the timeline sees the bytes, and SetInit reads them
// before the move empties the vector. Setting m_end puts the next chunk right behind the section.
bool HlsLiveFeed::FetchInit(std::unique_lock<std::mutex>& lock, const HlsMap& map) {
    std::vector<std::uint8_t> bytes;
    for (int attempt = 0; attempt < kAttempts && !m_stopping; ++attempt) {
        lock.unlock();
        const bool ok = m_fetcher->Resource(map.uri, map.range, map.key.get(), 0, &bytes);
        lock.lock();
        if (ok && !m_stopping) {
            const std::vector<HlsBytePatch> patches = HlsMp4Patches(
                bytes.data(), std::min(bytes.size(), kHlsMp4HeadBytes), true, kHlsLiveDuration);
            HlsApplyPatches(patches, 0, bytes.data(), bytes.size());
            m_timeline.SetInit(bytes.data(), bytes.size());
            m_init = std::move(bytes);
            m_end = m_init.size();
            Held();
            m_cv.notify_all();
            return true;
        }
    }
    if (!m_stopping)
        Report("the live stream's initialization section could not be fetched (" +
               UrlForDiagnostics(map.uri) + ")");
    return false;
}

void HlsLiveFeed::TakeSegment(std::unique_lock<std::mutex>& lock, const HlsSegment& segment) {
    // Without the initialization section the segments cannot be played, so failing to get it ends
    // the stream, unless the failure came from Stop.
    if (segment.map && !m_map) {
        if (!FetchInit(lock, *segment.map)) {
            m_failed = !m_stopping;
            return;
        }
        m_map = segment.map;
    } else if (segment.map && m_map && segment.map->uri != m_map->uri) {
        Report(
            "a live segment names another initialization section, which the stream "
            "cannot take in its middle: its segments play with the first (" +
            UrlForDiagnostics(segment.uri) + ")");
        // Remembered although m_init keeps the first section's bytes, so the change is reported
        // once and not for each segment that follows.
        m_map = segment.map;
    }
    std::vector<std::uint8_t> bytes;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (m_stopping)
            return;
        // The pause comes from this segment's own duration: 2 s gives 0.5 s, while 6 s would give
        // 1.5 s and is cut to 1 s. Stop ends it early.
        if (attempt > 0) {
            // A pause before the next try: a quarter of the target duration, at most 1 s.
            const auto pause = std::min<std::chrono::microseconds>(Micros(segment.duration / 4),
                                                                   std::chrono::seconds(1));
            m_timer->WaitUntil(lock, m_cv, m_timer->Now() + pause, [this] { return m_stopping; });
            if (m_stopping)
                return;
        }
        ++m_stats.attempts;
        lock.unlock();
        const bool ok = m_fetcher->Resource(segment.uri, segment.range, segment.key.get(),
                                            segment.sequence, &bytes);
        lock.lock();
        if (!ok)
            continue;
        // Patched and rebased before the chunk is published, as reads may copy from it as soon as
        // the lock is free. Without a map the bytes go in as fetched.
        if (m_map) {
            const std::vector<HlsBytePatch> patches =
                HlsMp4Patches(bytes.data(), std::min(bytes.size(), kHlsMp4HeadBytes), false, 0);
            HlsApplyPatches(patches, 0, bytes.data(), bytes.size());
            m_timeline.Rebase(bytes.data(), bytes.size(), segment.duration);
        }
        // Each chunk starts where the last one ended: with m_end at 1000, a segment of 500 bytes
        // covers 1000 to 1500. Read relies on there being no holes.
        Chunk chunk;
        chunk.offset = m_end;
        chunk.bytes = std::move(bytes);
        m_end = chunk.End();
        m_chunks.push_back(std::move(chunk));
        ++m_stats.segments;
        Held();
        m_cv.notify_all();
        return;
    }
    // Nothing was appended and m_end did not move, so the next segment takes this one's place in
    // the stream.
    ++m_stats.skipped;
    Report("live segment " + std::to_string(segment.sequence) + " failed " +
           std::to_string(kAttempts) + " times and is skipped; playback goes on (" +
           UrlForDiagnostics(segment.uri) + ")");
}

// Detached wins over flushing, and flushing over a cancel. The epoch is the one the read noted at
// its start, so a cancel does not touch reads that begin after it.
std::optional<ReadStatus> HlsLiveFeed::Interrupted(std::uint64_t epoch) const {
    if (m_detached)
        return ReadStatus::Detached;
    if (m_flushing)
        return ReadStatus::Flushing;
    if (m_epoch != epoch)
        return ReadStatus::Cancelled;
    return std::nullopt;
}

// m_turn is taken before m_m and kept to the end, so a second read waits even while this one
// sleeps on m_cv. Each turn of the loop copies from one source: with 1000 bytes of initialization
// section and a chunk from 1000 to 5000, a read of 300 at 900 takes 100 bytes, then 200.
ReadStatus HlsLiveFeed::Read(std::uint64_t offset, std::size_t size, std::uint8_t* out,
                             std::size_t* copied, std::optional<Clock::time_point> deadline) {
    *copied = 0;
    std::unique_lock<std::mutex> turn(m_turn);
    std::unique_lock<std::mutex> lock(m_m);
    const std::uint64_t epoch = m_epoch;
    Clock::time_point lastByte = Clock::now();
    while (*copied < size) {
        if (const std::optional<ReadStatus> status = Interrupted(epoch))
            return *status;
        // A stop fails the read even if its bytes are held; m_failed, tested further down, lets
        // the held bytes go out first.
        if (m_stopping)
            return ReadStatus::Failed;
        const std::uint64_t pos = offset + *copied;
        const std::size_t left = size - *copied;
        if (pos < m_init.size()) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(left, m_init.size() - pos));
            std::memcpy(out + *copied, m_init.data() + pos, n);
            *copied += n;
            continue;
        }
        if (!m_chunks.empty() && pos < m_chunks.front().offset) {
            Report("a read went back to byte " + std::to_string(pos) +
                   " of the live stream, before the bytes still held");
            return ReadStatus::Failed;
        }
        // As the chunks have no holes and pos is not before the first, the first chunk ending past
        // pos contains it.
        const auto chunk = std::find_if(m_chunks.begin(), m_chunks.end(),
                                        [pos](const Chunk& c) { return pos < c.End(); });
        if (chunk != m_chunks.end()) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk->End() - pos));
            std::memcpy(out + *copied, chunk->bytes.data() + (pos - chunk->offset), n);
            *copied += n;
            lastByte = Clock::now();
            // Only ever grows, so reading again does not change what counts as ahead. With nine
            // chunks held, the first goes once the ninth is read to its end, which leaves eight.
            m_readTo = std::max(m_readTo, pos + n);
            // What was read is let go, but for the last kBehindSegments: the splitter walks
            // the first fragments before it plays them.
            while (m_chunks.size() > kBehindSegments && m_chunks[kBehindSegments].End() <= m_readTo)
                m_chunks.pop_front();
            Held();
            m_cv.notify_all();
            continue;
        }
        if (m_ended)
            return ReadStatus::Ok;  // the end of a playlist that ended
        if (m_failed)
            return ReadStatus::Failed;
        // Comes after the test for the end, so a finished stream gives a short read instead of
        // zeros. m_readTo stays put, or this look far ahead would let go of every chunk as read.
        if (pos >= m_end + kFarBytes) {
            std::memset(out + *copied, 0, left);
            *copied = size;
            return ReadStatus::Ok;
        }
        // The earlier of the caller's deadline and the patience, which runs from the last bytes
        // copied out of a chunk, or from the read's start.
        std::optional<Clock::time_point> until = deadline;
        if (m_patience && (!until || *until > lastByte + *m_patience))
            until = lastByte + *m_patience;
        // Only wakes; the loop then starts over and decides there what the read returns.
        const auto wake = [&] {
            return m_end > pos || m_ended || m_failed || m_stopping || Interrupted(epoch);
        };
        if (until) {
            if (!m_cv.wait_until(lock, *until, wake)) {
                if (deadline && Clock::now() >= *deadline)
                    return ReadStatus::TimedOut;
                return ReadStatus::Cancelled;  // out of patience
            }
        } else {
            m_cv.wait(lock, wake);
        }
    }
    return ReadStatus::Ok;
}

std::uint64_t HlsLiveFeed::Available() const {
    std::lock_guard<std::mutex> lock(m_m);
    return m_end;
}

std::optional<std::uint64_t> HlsLiveFeed::Length() const {
    std::lock_guard<std::mutex> lock(m_m);
    if (!m_ended)
        return std::nullopt;
    return m_end;
}

// A counter needs no reset, unlike the flush and detach flags, which turn reads away until they
// are cleared.
void HlsLiveFeed::CancelReads() {
    std::lock_guard<std::mutex> lock(m_m);
    ++m_epoch;
    m_cv.notify_all();
}

void HlsLiveFeed::SetPatience(std::optional<std::chrono::milliseconds> patience) {
    std::lock_guard<std::mutex> lock(m_m);
    m_patience = patience;
    m_cv.notify_all();
}

void HlsLiveFeed::BeginFlush() {
    std::lock_guard<std::mutex> lock(m_m);
    m_flushing = true;
    m_cv.notify_all();
}

// No notify: reads return while the flag is set and do not wait for it to clear. The worker
// ignores it and goes on fetching.
void HlsLiveFeed::EndFlush() {
    std::lock_guard<std::mutex> lock(m_m);
    m_flushing = false;
}

void HlsLiveFeed::Detach() {
    std::lock_guard<std::mutex> lock(m_m);
    m_detached = true;
    m_cv.notify_all();
}

void HlsLiveFeed::Attach() {
    std::lock_guard<std::mutex> lock(m_m);
    m_detached = false;
}

HlsLiveFeed::Stats HlsLiveFeed::GetStats() const {
    std::lock_guard<std::mutex> lock(m_m);
    return m_stats;
}
