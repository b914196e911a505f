#include "urlreader/RangeStream.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "urlreader/BlockCache.h"
#include "urlreader/HttpUrl.h"
#include "urlreader/OggRebase.h"
#include "urlreader/StreamEnd.h"

namespace {
// How much of a new body is compared with the stream's first bytes, to tell a file sent again
// from a live stream's next bytes.
constexpr std::uint64_t kCompareBytes = std::uint64_t{64} * 1024;
// A live server may open each connection with a burst of what it sent lately (a radio
// server's 64 KiB by default), which the stream has had already. The new body's first
// kRejoinWindow bytes are looked for in the last kRejoinSearch bytes the stream got (one
// Boyer-Moore pass), or for a shorter burst, matched against the bytes just before the
// break: the cost is bounded whatever the bytes. An overlap or a window (a body that ended
// first) below kRejoinLeast bytes tells too little and is taken as no overlap.
constexpr std::size_t kRejoinWindow = 4096;
constexpr std::size_t kRejoinLeast = 64;
constexpr std::uint64_t kRejoinSearch = std::uint64_t{128} * 1024;
// A read waits for a transfer whose next byte is fewer than this many blocks before its own.
constexpr std::size_t kReachBlocks = 2;
}  // namespace

// The state that the stream and its transfer threads share; it lives while either holds it.
class RangeStreamCore {
public:
    using Clock = RangeStream::Clock;

    RangeStreamCore(RangeStreamLimits limits, RangeStream::DiagnosticSink sink)
        : limits(limits), cache(limits.blockSize, limits.cacheBlocks), sink(std::move(sink)) {}

    enum class Ranges { Unknown, Yes, No };
    enum class State { Opening, Streaming, Ended };

    // A transfer the stream still wants, or one that ended and is kept for its outcome.
    struct Transfer {
        std::uint64_t id = 0;
        std::uint64_t start = 0;  // where its body begins (asked, then as the reply says)
        std::uint64_t next = 0;   // absolute offset of its next byte
        std::uint64_t end = 0;    // where its body ends: asked, then as the reply says
        State state = State::Opening;
        bool failed = false;
        bool look = false;  // fetches what a splitter opening a file looks at next
        Clock::time_point lastProgress;
        BlockCache::Bytes pending;  // the block being filled: bytes from next rounded down
        // Where the connection's next byte is: the offset in the stream, behind next after a
        // reconnect whose body starts earlier (it is skipped up to next); without a length,
        // the count of the body's bytes that the stream has taken (rawPos) it corresponds to.
        std::uint64_t bodyPos = 0;
        int tries = 0;                   // reconnects since the last one that brought a block
        std::uint64_t sinceConnect = 0;  // bytes this connection brought
        // A body of a stream of unknown length after a reconnect, compared with the body's
        // first compareEnd bytes while it matches them (matched so far).
        bool matching = false;
        std::uint64_t compareEnd = 0;
        std::uint64_t matched = 0;
        // A live body after a reconnect, while its first bytes are gathered (window) to find
        // where they are in what the stream got before the break.
        bool rejoining = false;
        std::vector<std::uint8_t> window;

        bool Live() const { return state != State::Ended; }
        // Whether pos is in its body (brought already, or still to come).
        bool Covers(std::uint64_t pos) const { return Live() && pos >= start && pos < end; }
        // Whether its bytes will reach pos without a new request.
        bool Brings(std::uint64_t pos) const { return Live() && pos < end && pos >= next; }
    };

    const RangeStreamLimits limits;
    std::mutex m;
    std::condition_variable dataCv;  // readers: bytes came, a transfer ended, a cancel
    std::condition_variable roomCv;  // transfers: the reader moved on, or they were abandoned
    BlockCache cache;
    const RangeStream::DiagnosticSink sink;

    std::wstring url;
    bool opened = false;
    bool lengthKnown = true;
    bool lengthFromEnd = false;  // known since a body without a length ended
    bool live = false;
    std::uint64_t total = 0;
    Ranges ranges = Ranges::Unknown;
    // Without a length: how far the bytes have come, and the block they were filling when
    // their transfer ended, for the next transfer to go on with. The bodies' bytes may be
    // rewritten on their way (an Ogg stream's granule positions, OggRebase.h): rawPos counts
    // those taken, and rawHead keeps the first of them as they came, to be compared with a
    // body after a reconnect.
    std::uint64_t received = 0;
    BlockCache::Bytes tail;
    std::uint64_t rawPos = 0;
    std::vector<std::uint8_t> rawHead;
    std::optional<OggRebase> ogg;
    std::vector<std::uint8_t> rewritten;  // OggRebase's output, reused
    std::vector<Transfer> transfers;      // live ones, and the few that ended last
    std::uint64_t lastId = 0;
    std::uint64_t readPos = 0;  // where the latest read wanted bytes, for the read-ahead
    // Where reading goes in order at its main place: the start, until reading has gone on in
    // order elsewhere for settleBlocks. A splitter's looks elsewhere (type finding at the end
    // and the middle, an index at the end) come back here, so the transfers and blocks near
    // it are kept meanwhile rather than fetched again.
    std::uint64_t home = 0;
    std::uint64_t stretchStart = 0;        // where the latest reads in order began
    TransferLauncher* launcher = nullptr;  // the stream's, which outlives it; not owned
    std::uint64_t lastReadEnd = 0;
    std::uint64_t epoch = 0;  // CancelReads moves it on
    bool reading = false;     // a read has its turn
    bool flushing = false;
    bool detached = false;
    bool closed = false;
    // When a transfer last failed: for a while after it, reads that need the network fail at
    // once, so a splitter retrying against a dead or stalled server is not held each time.
    std::optional<Clock::time_point> lastFailure;
    // When a transfer that only fetched ahead failed: fetching ahead pauses as long, but a
    // read may still ask for its own bytes (a server that limits its connections refuses
    // the extra ones, not the stream).
    std::optional<Clock::time_point> lastAheadFailure;
    bool quietNoted = false;      // the fast failures have been reported
    Clock::time_point waitStart;  // when the read waiting on the network began to
    std::optional<std::chrono::milliseconds> patience;  // SetPatience
    // Who waits, so that a delivery wakes a thread only when it has what that thread wants:
    // on this platform every wake is a round trip through the system.
    bool readerWaiting = false;    // a read waits in WaitForBytes...
    std::uint64_t waitingOn = 0;   // ...on this transfer...
    std::uint64_t waitingFor = 0;  // ...for the bytes before this offset
    int turnWaiters = 0;           // reads waiting for their turn
    int transfersWaiting = 0;      // transfers waiting for the reader to move on
    RangeStream::Stats stats;
    const Clock::time_point made = Clock::now();

    std::uint64_t BlockSize() const { return limits.blockSize; }
    std::uint64_t Blocks(std::size_t n) const { return n * BlockSize(); }
    std::uint64_t ReadAheadBytes() const { return Blocks(limits.readAheadBlocks); }
    std::uint64_t BlockStart(std::uint64_t pos) const { return pos - pos % BlockSize(); }
    // Where reads stop: the length, or no end yet.
    std::uint64_t Limit() const { return lengthKnown ? total : kMaxStreamLength; }
    bool Unbounded() const { return opened && !lengthKnown; }

    void Report(const std::string& problem) {
        if (sink)
            sink("URL Reader: " + problem + " (" + UrlForDiagnostics(url) + ")\n");
    }

    // A trace line, with the time since the stream was made.
    void Trace(const std::string& what) {
        if (!sink)
            return;
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - made).count();
        sink("URL Reader trace +" + std::to_string(ms) + " ms: " + what + "\n");
    }

    Transfer* Find(std::uint64_t id) {
        for (Transfer& t : transfers)
            if (t.id == id)
                return &t;
        return nullptr;
    }

    // The transfer if the stream still wants it.
    Transfer* Wanted(std::uint64_t id) {
        Transfer* t = closed || detached ? nullptr : Find(id);
        return t && t->Live() ? t : nullptr;
    }

    int LiveCount() const {
        return static_cast<int>(std::count_if(transfers.begin(), transfers.end(),
                                              [](const Transfer& t) { return t.Live(); }));
    }

    // The transfer is over: a stream of unknown length keeps where it got to, and the block
    // it was filling, for the next one.
    void End(Transfer& t) {
        t.state = State::Ended;
        if (Unbounded() && t.next >= received) {
            received = t.next;
            tail = std::move(t.pending);
        }
        t.pending = BlockCache::Bytes{};
    }

    // Its thread learns it is not wanted at its next call and ends.
    void Abandon(Transfer& t) {
        if (limits.trace)
            Trace("request " + std::to_string(t.id) + " abandoned at byte " +
                  std::to_string(t.next));
        End(t);
        roomCv.notify_all();
        dataCv.notify_all();
    }

    void AbandonAll() {
        for (Transfer& t : transfers)
            if (t.Live())
                Abandon(t);
    }

    // A transfer failed: reported, and remembered for the pause before new ones.
    void Failed(Transfer& t, const std::string& problem) {
        End(t);
        t.failed = true;
        if (readerWaiting && waitingOn == t.id) {
            lastFailure = Clock::now();
            quietNoted = false;
        } else {
            lastAheadFailure = Clock::now();
        }
        Report(problem);
        dataCv.notify_all();
    }

    // Whether transfers are held back after a failure; reported once per failure.
    bool HoldingBack() {
        if (!lastFailure || Clock::now() - *lastFailure >= limits.retryPause)
            return false;
        if (!quietNoted)
            Report("no new request within " + std::to_string(limits.retryPause.count()) +
                   " ms of a failure");
        quietNoted = true;
        return true;
    }

    // The reader has got to pos: a transfer waiting for it to move on may go on.
    void MoveReadPos(std::uint64_t pos) {
        if (readPos == pos)
            return;
        readPos = pos;
        if (transfersWaiting > 0)
            roomCv.notify_all();
    }

    // What transfer t asks for next: with ranges, its bytes from next on; without, the body
    // from the start.
    void Ask(const Transfer& t, std::uint64_t* offset, std::uint64_t* end, bool* ranged) const {
        *ranged = ranges != Ranges::No;
        *offset = *ranged ? t.next : 0;
        *end = *ranged && !(opened && t.end >= total) ? t.end : 0;
    }

    // Starts a transfer for blocks from pos's (from the stream's start without ranges; from
    // where the bytes have come to without a length), of blocks blocks with ranges. Null when
    // no thread could take it (reported).
    Transfer* Start(TransferLauncher* launcher, std::uint64_t pos, std::size_t blocks,
                    const char* why) {
        // Ended transfers are kept only while a read may still ask how theirs went.
        transfers.erase(std::remove_if(transfers.begin(), transfers.end(),
                                       [](const Transfer& t) { return !t.Live(); }),
                        transfers.end());
        const bool ranged = ranges != Ranges::No;
        Transfer t;
        t.id = ++lastId;
        t.start = ranged ? BlockStart(pos) : Unbounded() ? received : 0;
        t.next = t.start;
        t.end = ranged && opened ? std::min(total, t.start + Blocks(blocks)) : Limit();
        // Before the length is known the first request asks for a run all the same.
        if (!opened)
            t.end = t.start + Blocks(blocks);
        // Nothing held or on its way is asked for again: the run ends before it.
        if (ranged && opened)
            for (std::uint64_t at = t.start + BlockSize(); at < t.end; at += BlockSize())
                if (cache.Contains(at / BlockSize()) ||
                    std::any_of(transfers.begin(), transfers.end(),
                                [&](const Transfer& other) { return other.Covers(at); })) {
                    t.end = at;
                    break;
                }
        if (Unbounded())
            t.pending = std::move(tail);
        t.lastProgress = Clock::now();
        ++stats.transfersStarted;
        std::uint64_t offset = 0;
        std::uint64_t end = 0;
        bool askRange = false;
        Ask(t, &offset, &end, &askRange);
        if (limits.trace)
            Trace("request " + std::to_string(t.id) + " (" + why + "): " +
                  (askRange ? "bytes " + std::to_string(offset) + "-" +
                                  (end ? std::to_string(end - 1) : std::string())
                            : std::string("the body")));
        auto transfer =
            std::make_unique<RangeTransfer>(self.lock(), t.id, url, offset, end, askRange);
        transfers.push_back(std::move(t));
        stats.mostTransfers = std::max(stats.mostTransfers, LiveCount());
        if (!launcher->Launch(std::move(transfer))) {
            Failed(transfers.back(), "no thread could be started for a transfer");
            return nullptr;
        }
        return &transfers.back();
    }

    // The transfer that brings pos soonest, if any.
    Transfer* Bringing(std::uint64_t pos) {
        for (Transfer& t : transfers)
            if (t.Brings(pos))
                return &t;
        return nullptr;
    }

    // Whether [from, to) meets the read-ahead window of a reader at pos.
    bool Near(std::uint64_t from, std::uint64_t to, std::uint64_t pos) const {
        return to > BlockStart(pos) && from < pos + ReadAheadBytes();
    }

    bool MayFetchAhead() const {
        const auto recent = [&](const std::optional<Clock::time_point>& at) {
            return at && Clock::now() - *at < limits.retryPause;
        };
        return ranges == Ranges::Yes && !recent(lastFailure) && !recent(lastAheadFailure);
    }

    // Reading goes in order: runs from the block after pos up to the read-ahead are fetched by
    // up to parallelTransfers transfers at once. Nothing here is reported: fetching ahead is
    // only a help.
    void FetchAhead(TransferLauncher* launcher, std::uint64_t pos) {
        if (MayFetchAhead())
            FetchRange(launcher, BlockStart(pos) + BlockSize(),
                       std::min(total, pos + ReadAheadBytes()), limits.runBlocks, "ahead");
    }

    // Runs of up to blocks blocks for what in [from, to) is neither held nor on its way.
    void FetchRange(TransferLauncher* launcher, std::uint64_t from, std::uint64_t to,
                    std::size_t blocks, const char* why, bool look = false) {
        const std::uint64_t windowEnd = to;
        std::uint64_t cursor = BlockStart(from);
        while (cursor < windowEnd && LiveCount() < static_cast<int>(limits.parallelTransfers)) {
            if (cache.Contains(cursor / BlockSize())) {
                cursor += BlockSize();
                continue;
            }
            const auto covering = std::find_if(transfers.begin(), transfers.end(),
                                               [&](const Transfer& t) { return t.Covers(cursor); });
            if (covering != transfers.end()) {
                cursor = std::max(cursor + BlockSize(), covering->end);
                continue;
            }
            Transfer* started = Start(launcher, cursor, blocks, why);
            if (!started)
                return;
            started->look = look;
            cursor = started->end;
        }
    }

    // The first reply of a stream with ranges and a length: what the splitter reads next as
    // it opens a file is asked for now, beside the first run (see fetchOpenLooks).
    void FetchOpenLooks() {
        if (!limits.fetchOpenLooks || !MayFetchAhead())
            return;
        // The middle is waited for in turn; the runs after the first only help.
        const std::uint64_t middle = total / 2;
        if (!Near(middle, middle + 1, 0))
            FetchRange(launcher, middle, middle + 1, limits.seekBlocks,
                       "the middle, for type finding", true);
        FetchAhead(launcher, 0);
    }

    // Transfers that serve neither the reader at pos nor the reading at home; the open's
    // looks too once reading has settled elsewhere.
    void AbandonStrays(std::uint64_t pos, bool looksToo) {
        for (Transfer& other : transfers)
            if (other.Live() && (ranges == Ranges::No ||
                                 ((looksToo || !other.look) && !Near(other.start, other.end, pos) &&
                                  !Near(other.start, other.end, home))))
                Abandon(other);
    }

    // Blocks far behind the latest read would only push out blocks that are wanted; pinned
    // ones are always kept.
    bool WorthKeeping(std::uint64_t block) const {
        const std::uint64_t keep =
            Blocks(limits.cacheBlocks - std::min(limits.cacheBlocks - 1, limits.readAheadBlocks));
        const std::uint64_t from = ranges == Ranges::Yes ? std::min(readPos, home) : readPos;
        return cache.Pinned(block) || (block + 1) * BlockSize() + keep > from;
    }

    void Keep(Transfer& t) {
        const std::uint64_t block = (t.next - 1) / BlockSize();
        if (WorthKeeping(block))
            cache.Insert(block, std::move(t.pending));
        t.pending.clear();
    }

    void Append(Transfer& t, const std::uint8_t* data, std::size_t size) {
        while (size > 0) {
            if (t.pending.capacity() < BlockSize()) {
                BlockCache::Bytes buffer = cache.TakeBuffer();
                buffer.insert(buffer.end(), t.pending.begin(), t.pending.end());
                t.pending = std::move(buffer);
            }
            const std::size_t room = static_cast<std::size_t>(BlockSize() - t.pending.size());
            const std::size_t n = std::min(room, size);
            t.pending.insert(t.pending.end(), data, data + n);
            data += n;
            size -= n;
            t.next += n;
            if (t.pending.size() == BlockSize() || (lengthKnown && t.next == total))
                Keep(t);
        }
        received = std::max(received, t.next);
    }

    // The body's next bytes into a stream of unknown length, through OggRebase for an Ogg
    // stream.
    void Take(Transfer& t, const std::uint8_t* data, std::size_t size) {
        if (rawPos == 0 && size > 0 &&
            std::memcmp(data, "OggS", std::min<std::size_t>(size, 4)) == 0)
            ogg.emplace();
        if (rawHead.size() == rawPos && rawHead.size() < kCompareBytes)
            rawHead.insert(rawHead.end(), data,
                           data + std::min<std::size_t>(size, kCompareBytes - rawHead.size()));
        rawPos += size;
        t.bodyPos += size;
        if (!ogg) {
            Append(t, data, size);
            return;
        }
        rewritten.clear();
        ogg->Feed(data, size, &rewritten);
        Append(t, rewritten.data(), rewritten.size());
    }

    // A body after a reconnect of a stream of unknown length, while it matches the body's
    // first bytes: the bytes it takes (all of them until it is decided).
    std::size_t Compare(Transfer& t, const std::uint8_t* data, std::size_t size) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(size, t.compareEnd - t.matched));
        if (std::memcmp(rawHead.data() + t.matched, data, n) == 0) {
            t.matched += n;
            if (t.matched < t.compareEnd)
                return n;
            t.matching = false;
            t.bodyPos = t.matched;
            Report(
                "reconnected at byte " + std::to_string(t.next) +
                ": the server sends the stream from its start again; skipping to where it broke");
            return n;
        }
        // A live stream: its first bytes (equal to the stream's, as far as they went) and the
        // rest follow on from where the old connection broke off.
        t.matching = false;
        t.bodyPos = rawPos;
        t.rejoining = true;
        t.window.assign(rawHead.begin(), rawHead.begin() + static_cast<std::ptrdiff_t>(t.matched));
        return 0;
    }

    // How many of the live body's first bytes (window) the stream has had already: the
    // window is found at the latest place in the bytes just before the break, when they are
    // the stream's as they came (no Ogg rewriting) and still here. 0 when it is not found.
    std::uint64_t Overlap(const std::vector<std::uint8_t>& window) {
        if (ogg || rawPos != received || window.size() < kRejoinLeast)
            return 0;
        const std::uint64_t from = received - std::min(received, kRejoinSearch);
        std::vector<std::uint8_t> kept(static_cast<std::size_t>(received - from));
        std::uint64_t start = from;  // the bytes from here to the break are all here
        for (std::uint64_t pos = from; pos < received;) {
            const std::size_t n =
                CopyAvailable(pos, received, kept.data() + static_cast<std::ptrdiff_t>(pos - from));
            if (n == 0) {
                pos = std::min(received, BlockStart(pos) + BlockSize());
                start = pos;
            } else {
                pos += n;
            }
        }
        // The latest place is the first one in the bytes reversed.
        std::vector<std::uint8_t> back(kept.rbegin(),
                                       kept.rend() - static_cast<std::ptrdiff_t>(start - from));
        const std::vector<std::uint8_t> pattern(window.rbegin(), window.rend());
        const auto found =
            std::search(back.begin(), back.end(),
                        std::boyer_moore_searcher<std::vector<std::uint8_t>::const_iterator>(
                            pattern.begin(), pattern.end()));
        if (found != back.end())
            return static_cast<std::uint64_t>(found - back.begin()) + window.size();
        // A burst shorter than the window: the longest start of the window that the kept
        // bytes end with (at most a window's length of compares of a window's length).
        const std::size_t have = back.size();
        for (std::size_t n = std::min(window.size() - 1, have); n >= kRejoinLeast; --n)
            if (std::memcmp(window.data(), kept.data() + (kept.size() - n), n) == 0)
                return n;
        return 0;
    }

    // The live body's first bytes are gathered: those the stream had before the break are
    // skipped, and it goes on with the first new one.
    void Rejoin(Transfer& t) {
        t.rejoining = false;
        const std::uint64_t skip = Overlap(t.window);
        if (skip == 0) {
            if (ogg)
                ogg->Splice();
            Report("reconnected at byte " + std::to_string(t.next) +
                   ": a live stream, following on; what it sent since the break is lost");
        } else {
            Report("reconnected at byte " + std::to_string(t.next) + ": a live stream that sent " +
                   std::to_string(skip) + " bytes the stream had already; skipping them");
        }
        const std::size_t have = t.window.size();
        if (skip >= have) {
            t.bodyPos = rawPos - skip + have;  // the rest is skipped as it comes
        } else {
            const auto s = static_cast<std::size_t>(skip);
            Take(t, t.window.data() + s, have - s);
            t.sinceConnect += have - s;
        }
        t.window = std::vector<std::uint8_t>{};
    }

    // The stream's first bytes as far as they have come in its first block (cached, or still
    // being filled), or null.
    const std::uint8_t* Head(std::size_t* size) {
        const BlockCache::Bytes* bytes = cache.Find(0);
        for (const Transfer& t : transfers)
            if (!bytes && t.Live() && t.next > 0 && (t.next - 1) / BlockSize() == 0)
                bytes = &t.pending;
        if (!bytes && received < BlockSize())
            bytes = &tail;
        *size = bytes ? bytes->size() : 0;
        return bytes && !bytes->empty() ? bytes->data() : nullptr;
    }

    // Copies what is already here of [pos, end): from a cached block, or from a block a
    // transfer is filling. 0 when the byte at pos has not come yet.
    std::size_t CopyAvailable(std::uint64_t pos, std::uint64_t end, std::uint8_t* out) {
        const std::uint64_t block = pos / BlockSize();
        const std::size_t within = static_cast<std::size_t>(pos % BlockSize());
        const BlockCache::Bytes* bytes = cache.Find(block);
        for (const Transfer& t : transfers) {
            if (bytes)
                break;
            if (t.Live() && pos < t.next && (t.next - 1) / BlockSize() == block &&
                t.next % BlockSize() != 0)
                bytes = &t.pending;
        }
        if (!bytes && Unbounded() && pos < received && block == received / BlockSize())
            bytes = &tail;
        if (!bytes || within >= bytes->size())
            return 0;
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(end - pos, bytes->size() - within));
        std::memcpy(out, bytes->data() + within, n);
        return n;
    }

    // The connection of transfer id broke: true, after the pause, when it is to be tried again
    // (it is then Opening again, its request asking for the bytes from next on).
    bool Reconnect(std::unique_lock<std::mutex>& lock, std::uint64_t id,
                   const std::string& problem) {
        Transfer* t = Wanted(id);
        if (!t)
            return false;
        if (!opened) {  // the first request: nothing to go on with
            Failed(*t, problem);
            return false;
        }
        if (t->sinceConnect >= BlockSize())
            t->tries = 0;
        if (t->tries >= limits.reconnectTries) {
            Failed(*t, "gave up after " + std::to_string(t->tries) +
                           " tries to reconnect at byte " + std::to_string(t->next) + ": " +
                           problem);
            return false;
        }
        const auto pause = limits.reconnectPause * (1 << std::min(t->tries, 20));
        ++t->tries;
        Report("connection lost at byte " + std::to_string(t->next) + " (" + problem +
               "); reconnecting in " + std::to_string(pause.count()) + " ms, try " +
               std::to_string(t->tries) + " of " + std::to_string(limits.reconnectTries));
        t->state = State::Opening;
        t->sinceConnect = 0;
        t->matching = false;
        t->rejoining = false;
        t->window.clear();
        // A read waiting on it counts its stall from the end of the pause.
        const Clock::time_point until = Clock::now() + pause;
        t->lastProgress = until;
        roomCv.wait_until(lock, until, [&] { return !Wanted(id) || Clock::now() >= until; });
        t = Wanted(id);
        if (!t)
            return false;
        ++stats.reconnects;
        return true;
    }

    // Waits until transfer id has brought the bytes from pos up to until (or ended, or is no
    // longer wanted), or the wait is interrupted, the deadline passes or the transfer stalls.
    // until is within pos's block: the reader copies a block's bytes at once.
    template <class Interrupted>
    std::optional<ReadStatus> WaitForBytes(std::unique_lock<std::mutex>& lock, std::uint64_t id,
                                           std::uint64_t pos, std::uint64_t until,
                                           std::optional<Clock::time_point> deadline,
                                           Interrupted&& interrupted) {
        // Reads take turns, so at most one waits here: its start is the oldest wait's.
        ++stats.readsWaiting;
        waitStart = Clock::now();
        readerWaiting = true;
        waitingOn = id;
        waitingFor = until;
        struct Waiting {
            RangeStreamCore& c;
            ~Waiting() {
                --c.stats.readsWaiting;
                c.readerWaiting = false;
            }
        } waiting{*this};
        for (;;) {
            if (auto status = interrupted())
                return status;
            Transfer* t = Wanted(id);
            if (!t || cache.Contains(pos / BlockSize()) ||
                (t->state == State::Streaming && t->next > pos &&
                 t->next >= std::min(until, t->end)))
                return std::nullopt;
            const Clock::time_point now = Clock::now();
            if (deadline && now >= *deadline)
                return ReadStatus::TimedOut;
            const Clock::time_point stall = t->lastProgress + limits.stallLimit;
            if (now >= stall) {
                Failed(*t, "no data for " + std::to_string(limits.stallLimit.count()) + " ms");
                return ReadStatus::Failed;
            }
            Clock::time_point wake = deadline ? std::min(*deadline, stall) : stall;
            if (patience) {
                const Clock::time_point giveUp = std::max(t->lastProgress, waitStart) + *patience;
                if (now >= giveUp)
                    return ReadStatus::Cancelled;
                wake = std::min(wake, giveUp);
            }
            dataCv.wait_until(lock, wake);
        }
    }

    std::weak_ptr<RangeStreamCore> self;
};

RangeTransfer::RangeTransfer(std::shared_ptr<RangeStreamCore> core, std::uint64_t id,
                             std::wstring url, std::uint64_t offset, std::uint64_t end, bool ranged)
    : m_core(std::move(core)), m_id(id), m_url(std::move(url)), m_offset(offset), m_end(end),
      m_ranged(ranged) {}

bool RangeTransfer::Abandoned() const {
    std::lock_guard<std::mutex> lock(m_core->m);
    return !m_core->Wanted(m_id);
}

void RangeTransfer::Redirected(const std::wstring& url) {
    std::lock_guard<std::mutex> lock(m_core->m);
    if (m_core->Wanted(m_id))
        m_core->url = url;
}

bool RangeTransfer::Opened(const HttpReply& reply) {
    using State = RangeStreamCore::State;
    using Ranges = RangeStreamCore::Ranges;
    RangeStreamCore& c = *m_core;
    std::lock_guard<std::mutex> lock(c.m);
    RangeStreamCore::Transfer* t = c.Wanted(m_id);
    if (!t || t->state != State::Opening)
        return false;
    const bool resumed = t->tries > 0;
    if (!c.opened) {
        c.opened = true;
        c.lengthKnown = reply.lengthKnown;
        c.live = reply.live;
        c.total = reply.totalLength;
        c.ranges = reply.partial ? Ranges::Yes : Ranges::No;
        // Without ranges the start cannot be had again cheaply.
        if (c.ranges == Ranges::No)
            c.cache.PinBelow(c.limits.headBlocks);
        else if (c.lengthKnown)
            c.FetchOpenLooks();
        t = c.Wanted(m_id);  // the list may have grown
    } else if (!c.lengthKnown) {
        // Whatever this reply says of its length, the stream's is the one its end will give.
    } else if (reply.lengthKnown ? reply.totalLength != c.total : !c.lengthFromEnd) {
        c.Failed(*t, "the stream's length changed from " + std::to_string(c.total) + " to " +
                         (reply.lengthKnown ? std::to_string(reply.totalLength) + " bytes"
                                            : std::string("an unknown one")));
        return false;
    } else if (m_ranged && !reply.partial) {
        // The range was ignored: this body starts at 0, and no other request will do better.
        c.ranges = Ranges::No;
        c.cache.PinBelow(c.limits.headBlocks);
        for (RangeStreamCore::Transfer& other : c.transfers)
            if (other.id != m_id && other.Live())
                c.Abandon(other);
    }
    if (!c.lengthKnown) {
        // Where this body goes is known once its first bytes are compared with the stream's.
        t->bodyPos = c.rawPos;
        t->end = kMaxStreamLength;
        t->matched = 0;
        t->compareEnd = std::min<std::uint64_t>(c.rawPos, c.rawHead.size());
        t->matching = t->compareEnd > 0;
    } else {
        if (!resumed) {
            t->start = reply.bodyOffset;
            t->next = reply.bodyOffset;
        }
        t->bodyPos = reply.bodyOffset;
        t->end = reply.lengthKnown ? reply.bodyOffset + reply.bodyLength : c.total;
    }
    if (resumed && !t->matching)
        c.Report("reconnected at byte " + std::to_string(t->next) +
                 (reply.partial   ? std::string(" with a range")
                  : c.lengthKnown ? ": the body from its start again, skipping to there"
                                  : std::string()));
    t->state = State::Streaming;
    t->lastProgress = RangeStream::Clock::now();
    c.dataCv.notify_all();
    return true;
}

bool RangeTransfer::Deliver(const std::uint8_t* data, std::size_t size) {
    RangeStreamCore& c = *m_core;
    std::unique_lock<std::mutex> lock(c.m);
    RangeStreamCore::Transfer* t = c.Wanted(m_id);
    if (t && t->matching) {
        const std::size_t used = c.Compare(*t, data, size);
        data += used;
        size -= used;
    }
    if (t && t->rejoining && t->state == RangeStreamCore::State::Streaming) {
        const std::size_t n = std::min(size, kRejoinWindow - t->window.size());
        t->window.insert(t->window.end(), data, data + n);
        data += n;
        size -= n;
        if (t->window.size() < kRejoinWindow)
            return true;
        c.Rejoin(*t);
    }
    // A body that starts earlier than the stream needs is skipped up to there.
    const std::uint64_t reached = c.Unbounded() ? c.rawPos : t ? t->next : 0;
    if (t && t->bodyPos < reached && !t->matching) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(size, reached - t->bodyPos));
        t->bodyPos += n;
        data += n;
        size -= n;
    }
    while (t && size > 0 && t->next >= c.readPos + c.ReadAheadBytes()) {
        ++c.transfersWaiting;
        c.roomCv.wait(lock);
        --c.transfersWaiting;
        t = c.Wanted(m_id);  // the list may have changed meanwhile
    }
    if (!t || t->state != RangeStreamCore::State::Streaming)
        return false;
    if (size == 0)
        return true;
    const std::uint64_t before = t->next;
    // Bytes past the end of the body are the server's fault; they are never stored (a body
    // without a length that runs past the stream's, found at an earlier body's end, has all
    // this transfer needs).
    const std::size_t n =
        c.Unbounded() ? size
                      : static_cast<std::size_t>(std::min<std::uint64_t>(size, t->end - t->next));
    if (c.Unbounded()) {
        c.Take(*t, data, n);
    } else {
        c.Append(*t, data, n);
        t->bodyPos += n;
    }
    t->sinceConnect += n;
    c.stats.bytesDelivered += t->next - before;
    t->lastProgress = RangeStream::Clock::now();
    if (n < size) {
        t->state = RangeStreamCore::State::Ended;
        t->pending = BlockCache::Bytes{};
        c.dataCv.notify_all();
        return false;
    }
    if (c.readerWaiting && c.waitingOn == m_id && t->next >= std::min(c.waitingFor, t->end))
        c.dataCv.notify_all();
    return true;
}

bool RangeTransfer::Complete() {
    RangeStreamCore& c = *m_core;
    std::unique_lock<std::mutex> lock(c.m);
    RangeStreamCore::Transfer* t = c.Wanted(m_id);
    if (!t)
        return false;
    if (t->rejoining)
        c.Rejoin(*t);  // a body shorter than the window: placed with what it brought
    std::string problem;
    if (t->matching || t->state != RangeStreamCore::State::Streaming)
        problem = "the body ended before it could be placed";
    else if (c.lengthKnown && t->next < t->end)
        problem = "the body ended after " + std::to_string(t->next - t->start) + " of " +
                  std::to_string(t->end - t->start) + " bytes";
    else if (!c.lengthKnown && c.live)
        problem = "the live stream ended after " + std::to_string(t->next) + " bytes";
    if (!problem.empty()) {
        if (!c.Reconnect(lock, m_id, problem))
            return false;
        c.Ask(*c.Find(m_id), &m_offset, &m_end, &m_ranged);
        m_url = c.url;
        return true;
    }
    if (!c.lengthKnown) {
        // The end of a body without a length is the end of the stream.
        if (c.ogg) {
            c.rewritten.clear();
            c.ogg->Flush(&c.rewritten);
            c.Append(*t, c.rewritten.data(), c.rewritten.size());
        }
        c.lengthKnown = true;
        c.lengthFromEnd = true;
        c.total = t->next;
        t->end = t->next;
        if (!t->pending.empty())
            c.Keep(*t);
    }
    t->state = RangeStreamCore::State::Ended;
    t->pending = BlockCache::Bytes{};
    c.dataCv.notify_all();
    return false;
}

bool RangeTransfer::Lost(const std::string& problem) {
    RangeStreamCore& c = *m_core;
    std::unique_lock<std::mutex> lock(c.m);
    if (RangeStreamCore::Transfer* t = c.Wanted(m_id); t && t->rejoining)
        c.Rejoin(*t);
    if (!c.Reconnect(lock, m_id, problem))
        return false;
    c.Ask(*c.Find(m_id), &m_offset, &m_end, &m_ranged);
    m_url = c.url;
    return true;
}

void RangeTransfer::Fail(const std::string& problem) {
    std::lock_guard<std::mutex> lock(m_core->m);
    if (RangeStreamCore::Transfer* t = m_core->Wanted(m_id))
        m_core->Failed(*t, problem);
}

void RangeTransfer::Warn(const std::string& problem) {
    std::lock_guard<std::mutex> lock(m_core->m);
    if (m_core->Wanted(m_id))
        m_core->Report(problem);
}

RangeStream::RangeStream(TransferLauncher* launcher, RangeStreamLimits limits, DiagnosticSink sink)
    : m_launcher(launcher), m_core(std::make_shared<RangeStreamCore>(limits, std::move(sink))) {
    m_core->self = m_core;
    m_core->launcher = launcher;
}

RangeStream::~RangeStream() {
    std::lock_guard<std::mutex> lock(m_core->m);
    m_core->closed = true;
    m_core->AbandonAll();
    m_core->cache.Clear();
    m_core->tail = BlockCache::Bytes{};
    m_core->rawHead = {};
}

std::wstring RangeStream::Url() const {
    std::lock_guard<std::mutex> lock(m_core->m);
    return m_core->url;
}

bool RangeStream::Open(const std::wstring& url) {
    RangeStreamCore& c = *m_core;
    std::unique_lock<std::mutex> lock(c.m);
    if (c.opened || !c.transfers.empty())
        return false;
    c.url = url;
    const RangeStreamCore::Transfer* first = c.Start(m_launcher, 0, c.limits.runBlocks, "open");
    if (!first)
        return false;
    const std::uint64_t id = first->id;
    // The first reply opens the stream, even when its connection breaks at once after it.
    const bool answered = c.dataCv.wait_for(lock, c.limits.openLimit, [&] {
        const RangeStreamCore::Transfer* t = c.Wanted(id);
        return c.opened || !t || t->state != RangeStreamCore::State::Opening;
    });
    if (c.opened)
        return true;
    if (!answered) {
        c.Report("no reply within " + std::to_string(c.limits.openLimit.count()) + " ms");
        c.AbandonAll();
    }
    return false;
}

std::optional<std::uint64_t> RangeStream::Length() const {
    std::lock_guard<std::mutex> lock(m_core->m);
    if (!m_core->lengthKnown)
        return std::nullopt;
    return m_core->total;
}

std::uint64_t RangeStream::Available() const {
    std::lock_guard<std::mutex> lock(m_core->m);
    return m_core->lengthKnown ? m_core->total : m_core->received;
}

bool RangeStream::RangesHonoured() const {
    std::lock_guard<std::mutex> lock(m_core->m);
    return m_core->ranges == RangeStreamCore::Ranges::Yes;
}

bool RangeStream::Live() const {
    std::lock_guard<std::mutex> lock(m_core->m);
    return m_core->live;
}

ReadStatus RangeStream::Read(std::uint64_t offset, std::size_t size, std::uint8_t* out,
                             std::size_t* copied, std::optional<Clock::time_point> deadline) {
    using Transfer = RangeStreamCore::Transfer;
    RangeStreamCore& c = *m_core;
    *copied = 0;
    std::unique_lock<std::mutex> lock(c.m);
    const std::uint64_t epoch = c.epoch;
    // Why a wait has to end, checked after every wake.
    auto interrupted = [&]() -> std::optional<ReadStatus> {
        if (c.closed || !c.opened)
            return ReadStatus::Failed;
        if (c.detached)
            return ReadStatus::Detached;
        if (c.flushing)
            return ReadStatus::Flushing;
        if (c.epoch != epoch)
            return ReadStatus::Cancelled;
        return std::nullopt;
    };

    // Reads take turns: two readers far apart would otherwise abandon each other's transfers.
    while (c.reading) {
        if (auto status = interrupted())
            return *status;
        ++c.turnWaiters;
        bool timedOut = false;
        if (deadline)
            timedOut = c.dataCv.wait_until(lock, *deadline) == std::cv_status::timeout;
        else
            c.dataCv.wait(lock);
        --c.turnWaiters;
        if (timedOut && c.reading)
            return ReadStatus::TimedOut;
    }
    if (auto status = interrupted())
        return *status;
    c.reading = true;
    struct Turn {
        RangeStreamCore& c;
        ~Turn() {
            c.reading = false;
            if (c.turnWaiters > 0)
                c.dataCv.notify_all();
        }
    } turn{c};
    // The read as the splitter asked it, and how long it took.
    struct Traced {
        RangeStreamCore& c;
        std::uint64_t offset = 0;
        std::size_t size = 0;
        const std::size_t* copied = nullptr;
        Clock::time_point began = Clock::now();
        ~Traced() {
            if (!c.limits.trace)
                return;
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began);
            c.Trace("read " + std::to_string(size) + " at " + std::to_string(offset) + ": " +
                    std::to_string(*copied) + " in " + std::to_string(ms.count()) + " ms");
        }
    } traced{c, offset, size, copied};

    // Far beyond the bytes of a stream of unknown length, where they will not come soon:
    // beyond the read-ahead of a live stream's, beyond what the cache could hold on the way of
    // another's (a type finder's guess from bytes that are not its format), and the
    // splitter's look at the end of the length it was given, which no stream reaches (also
    // once the stream has ended: the splitter keeps that length). What is there comes at once
    // (StreamEnd.h). Nearer, a read waits for the body to get there: a file's index at its
    // end, say, whose bytes on the way stay in the cache for the way back.
    const bool estimated = c.Unbounded() || c.lengthFromEnd;
    const std::uint64_t reach = c.live ? c.ReadAheadBytes() : c.Blocks(c.limits.cacheBlocks);
    if (size == 0)
        return ReadStatus::Ok;
    if ((estimated && offset >= kMaxStreamLength / 4) ||
        (c.Unbounded() && offset > c.received + reach)) {
        std::size_t headSize = 0;
        const std::uint8_t* head = c.Head(&headSize);
        FillFarBeyond(head, headSize, offset, out, size);
        *copied =
            static_cast<std::size_t>(std::min<std::uint64_t>(size, kMaxStreamLength - offset));
        return ReadStatus::Ok;
    }
    if (offset >= c.Limit())
        return ReadStatus::Ok;
    const std::uint64_t end = offset + std::min<std::uint64_t>(size, c.Limit() - offset);
    // In order: this read starts within the block where the last one ended, or the next.
    const bool inOrder = offset >= c.BlockStart(c.lastReadEnd) &&
                         offset < c.BlockStart(c.lastReadEnd) + 2 * c.BlockSize();
    const bool newBlock =
        c.BlockStart(end - 1) != c.BlockStart(std::max<std::uint64_t>(c.lastReadEnd, 1) - 1);
    c.lastReadEnd = end;
    c.stats.furthestRead = std::max(c.stats.furthestRead, end);
    c.MoveReadPos(offset);
    if (!inOrder)
        c.stretchStart = offset;
    const bool atHome = c.Near(offset, end, c.home);
    const bool settledElsewhere =
        !atHome && end - c.stretchStart >= c.Blocks(c.limits.settleBlocks);
    // A jump within home's window (a small file's last bytes) leaves home where it was.
    if ((atHome && inOrder) || settledElsewhere)
        c.home = end;
    // Reading has settled elsewhere: what fetches for the old place goes.
    if (settledElsewhere && c.ranges == RangeStreamCore::Ranges::Yes)
        c.AbandonStrays(offset, true);
    if (inOrder && newBlock)
        c.FetchAhead(m_launcher, end - 1);

    std::uint64_t pos = offset;
    std::uint64_t waitedOn = 0;  // the transfer this read last waited for
    while (pos < std::min(end, c.Limit())) {
        const std::size_t n = c.CopyAvailable(pos, end, out + (pos - offset));
        if (n > 0) {
            pos += n;
            *copied += n;
            continue;
        }
        c.MoveReadPos(pos);
        Transfer* t = c.Bringing(pos);
        // A transfer far from here would bring the bytes only after all those before them
        // (a run that a read jumped into, or one held up at a server's fault): the read asks
        // for its own, and the other stops where this one starts, so no byte comes twice.
        if (t && c.ranges == RangeStreamCore::Ranges::Yes &&
            t->next + c.Blocks(kReachBlocks) <= c.BlockStart(pos)) {
            t->end = c.BlockStart(pos);
            t = nullptr;
        }
        if (!t) {
            // A transfer this read relied on ended without bringing pos: the read fails rather
            // than asking the same server again and again.
            if (const Transfer* last = waitedOn ? c.Find(waitedOn) : nullptr) {
                if (last->failed)
                    return ReadStatus::Failed;
                if (last->start ==
                    (c.ranges != RangeStreamCore::Ranges::No ? c.BlockStart(pos) : 0)) {
                    c.Report("the server's replies end before byte " + std::to_string(pos));
                    return ReadStatus::Failed;
                }
            }
            // A stream of unknown length is read once.
            if (c.Unbounded() && pos < c.received) {
                c.Report("the bytes at " + std::to_string(pos) +
                         " are no longer held: a stream without a length is read only once");
                return ReadStatus::Failed;
            }
            if (c.HoldingBack())
                return ReadStatus::Failed;
            // A read elsewhere: transfers for neither place are not wanted any more (without
            // ranges, none is: the new one starts from the beginning).
            c.AbandonStrays(pos, false);
            t = c.Start(m_launcher, pos, inOrder ? c.limits.runBlocks : c.limits.seekBlocks,
                        inOrder ? "read in order" : "read elsewhere");
            if (!t)
                return ReadStatus::Failed;
            // Reading goes on from a place it jumped to (a seek): the runs after it come
            // beside its block, not one round trip after it.
            if (!inOrder && c.MayFetchAhead()) {
                const std::uint64_t id = t->id;
                c.FetchAhead(m_launcher, pos);
                t = c.Find(id);
            }
            // The stream's last block: the one before it is fetched beside it, for an index
            // that ends there (read from its start, once its size at the end is known).
            const std::uint64_t lastBlock = c.BlockStart(c.total - 1);
            if (c.lengthKnown && c.BlockStart(pos) == lastBlock && c.MayFetchAhead() &&
                lastBlock > 0) {
                const std::uint64_t id = t->id;
                c.FetchRange(m_launcher, lastBlock - c.BlockSize(), lastBlock, 1,
                             "before the last block", true);
                t = c.Find(id);
            }
        }
        waitedOn = t->id;
        const std::uint64_t blockEnd = c.BlockStart(pos) + c.BlockSize();
        if (auto status =
                c.WaitForBytes(lock, waitedOn, pos, std::min(end, blockEnd), deadline, interrupted))
            return *status;
    }
    return ReadStatus::Ok;
}

void RangeStream::CancelReads() {
    std::lock_guard<std::mutex> lock(m_core->m);
    ++m_core->epoch;
    m_core->dataCv.notify_all();
}

void RangeStream::SetPatience(std::optional<std::chrono::milliseconds> patience) {
    std::lock_guard<std::mutex> lock(m_core->m);
    m_core->patience = patience;
    m_core->dataCv.notify_all();
}

void RangeStream::BeginFlush() {
    std::lock_guard<std::mutex> lock(m_core->m);
    m_core->flushing = true;
    ++m_core->epoch;
    m_core->dataCv.notify_all();
}

void RangeStream::EndFlush() {
    std::lock_guard<std::mutex> lock(m_core->m);
    m_core->flushing = false;
}

void RangeStream::Detach() {
    std::lock_guard<std::mutex> lock(m_core->m);
    m_core->detached = true;
    ++m_core->epoch;
    m_core->AbandonAll();
}

void RangeStream::Attach() {
    std::lock_guard<std::mutex> lock(m_core->m);
    m_core->detached = false;
}

RangeStream::Stats RangeStream::GetStats() const {
    std::lock_guard<std::mutex> lock(m_core->m);
    Stats stats = m_core->stats;
    stats.cacheBytes = m_core->cache.BytesHeld();
    stats.mostCacheBytes = m_core->cache.MostBytesHeld();
    if (stats.readsWaiting > 0)
        stats.longestWait =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_core->waitStart);
    return stats;
}
