// A live presentation (a media playlist without EXT-X-ENDLIST) as the endless byte stream a
// splitter reads: its initialization section, then its segments in media sequence order, as
// they appear. A worker thread reloads the playlist at the pace HlsLiveWindow.h gives (the
// target duration after a reload that brought segments, half of it after one that did not),
// from three target durations behind the live edge, and fetches each new segment whole: at
// most kAheadSegments beyond the furthest read, and kBehindSegments before it are kept (the
// splitter walks the first fragments, then reads them again), so the stream's memory stays
// that of a few segments however long it plays (the window keeps numbers only).
// A segment that fails is fetched again up to kAttempts times, then skipped with a
// diagnostic; playback goes on with the next. fMP4 segments get their times moved to follow
// one another from 0 (HlsMp4Timeline.h) and the initialization section the duration of a
// stream without end (HlsMp4Fix.h).
//
// Threads: the worker, and reads from any thread, taking turns; the control calls from any
// thread end the reads waiting. Time and the network come through the interfaces below, so
// that the schedule is tested on the host with a fake clock. No platform types.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "urlreader/HlsLiveWindow.h"
#include "urlreader/HlsMp4Timeline.h"
#include "urlreader/RangeStream.h"

class HlsLiveFeed {
public:
    using Clock = std::chrono::steady_clock;
    using DiagnosticSink = std::function<void(const std::string&)>;

    class Fetcher {
    public:
        virtual ~Fetcher() = default;
        // The playlist's text now and the URL its URIs are resolved against; false after the
        // diagnostic.
        virtual bool Playlist(std::string* text, std::wstring* url) = 0;
        // A segment's or initialization section's bytes, whole, decrypted when key is set
        // (with the IV from sequence when the key gives none); false after the diagnostic.
        virtual bool Resource(const std::wstring& url, const HlsByteRange& range, const HlsKey* key,
                              std::uint64_t sequence, std::vector<std::uint8_t>* bytes) = 0;
        // Ends the fetch in progress, from another thread; later fetches go on as usual.
        virtual void Cancel() = 0;
    };
    class Timer {
    public:
        virtual ~Timer() = default;
        virtual Clock::time_point Now() = 0;
        // Waits on cv until wake() or the time (the lock held as cv.wait_until holds it).
        virtual void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                               Clock::time_point until, const std::function<bool()>& wake) = 0;
    };
    // The steady clock and cv.wait_until.
    static Timer& RealTimer();

    // first: the playlist as loaded at loadedAt. Neither fetcher nor timer is owned; both
    // outlive the feed. The worker starts at once.
    HlsLiveFeed(const HlsMediaPlaylist& first, Clock::time_point loadedAt, Fetcher* fetcher,
                Timer* timer, DiagnosticSink sink);
    ~HlsLiveFeed();
    HlsLiveFeed(const HlsLiveFeed&) = delete;
    HlsLiveFeed& operator=(const HlsLiveFeed&) = delete;

    // The stream's bytes at [offset, offset + size), waiting for segments as needed; a read
    // far beyond the bytes come (the splitter's look at the end) gets zeros at once; a read
    // back before the bytes still held fails with a diagnostic. At the end of a playlist that
    // ended, a short read.
    ReadStatus Read(std::uint64_t offset, std::size_t size, std::uint8_t* out, std::size_t* copied,
                    std::optional<Clock::time_point> deadline);
    // The bytes come so far, from the stream's start.
    std::uint64_t Available() const;
    // The length, once the playlist has ended and its last segment has come.
    std::optional<std::uint64_t> Length() const;

    void CancelReads();
    void SetPatience(std::optional<std::chrono::milliseconds> patience);
    void BeginFlush();
    void EndFlush();
    void Detach();
    void Attach();
    // Ends the worker and the fetch in progress; reads fail from then on. Returns once the
    // worker has gone.
    void Stop();

    struct Stats {
        std::size_t reloads = 0;
        std::size_t segments = 0;  // fetched and in the stream
        std::size_t skipped = 0;   // given up after kAttempts
        std::size_t attempts = 0;  // segment fetches begun, retries included
        std::size_t heldBytes = 0;
        std::size_t mostHeldBytes = 0;
    };
    Stats GetStats() const;

    static constexpr std::size_t kAheadSegments = 3;
    // Segments kept after they were read: as far back as the splitter reads again.
    static constexpr std::size_t kBehindSegments = 8;
    static constexpr int kAttempts = 3;
    // A read this far beyond the bytes come gets zeros.
    static constexpr std::uint64_t kFarBytes = 64u << 20;

private:
    struct Chunk {
        std::uint64_t offset = 0;
        std::vector<std::uint8_t> bytes;
        std::uint64_t End() const { return offset + bytes.size(); }
    };

    void Run();
    // One reload, made without the lock; its result merged.
    void Reload(std::unique_lock<std::mutex>& lock);
    // The segment fetched (with retries) and appended, or skipped; without the lock inside.
    void TakeSegment(std::unique_lock<std::mutex>& lock, const HlsSegment& segment);
    bool FetchInit(std::unique_lock<std::mutex>& lock, const HlsMap& map);
    std::size_t ChunksAhead() const;
    std::optional<ReadStatus> Interrupted(std::uint64_t epoch) const;
    void Report(const std::string& problem) const;
    void Held();

    Fetcher* const m_fetcher;  // not owned
    Timer* const m_timer;      // not owned
    const DiagnosticSink m_sink;

    std::mutex m_turn;  // reads take turns
    mutable std::mutex m_m;
    std::condition_variable m_cv;
    HlsLiveWindow m_window;
    Clock::time_point m_loadedAt;
    HlsTicks m_lastDuration = 0;
    std::shared_ptr<const HlsMap> m_map;  // the initialization section in the stream
    std::vector<std::uint8_t> m_init;     // its bytes, at the stream's start
    HlsMp4Timeline m_timeline;
    std::deque<Chunk> m_chunks;  // after the initialization section, in order
    std::uint64_t m_end = 0;     // of the bytes come
    std::uint64_t m_readTo = 0;  // the furthest byte read
    bool m_ended = false;        // no more segments will come
    bool m_failed = false;       // the stream cannot go on
    bool m_stopping = false;
    bool m_flushing = false;
    bool m_detached = false;
    std::uint64_t m_epoch = 0;
    std::optional<std::chrono::milliseconds> m_patience;
    Stats m_stats;
    std::thread m_worker;
};
