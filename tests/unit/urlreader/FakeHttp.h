// A scripted HTTP server behind the transfer's HttpExchange, with a launcher that runs each
// transfer on a std::thread, so RangeStream is tested with the real transfer loop and real
// concurrency. A stalled body stays stalled until ReleaseStalls, abandoned or not, as a
// blocked network call would; the destructor releases them and joins every thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "urlreader/RangeStream.h"

struct FakeServer {
    std::vector<std::uint8_t> body;
    bool ranges = true;
    unsigned status = 0;  // when set, every reply has this status and no body
    int redirects = 0;    // hops from the first URL to the one that serves the body
    bool redirectLoop = false;
    std::optional<std::uint64_t> stallAt;     // absolute offset where bodies stop coming
    std::optional<std::uint64_t> closeAt;     // where bodies end early, as a closed connection
    std::optional<std::uint64_t> failAt;      // where the connection fails
    std::size_t extra = 0;                    // bytes sent beyond each declared body
    std::optional<std::uint64_t> laterTotal;  // the length that replies after the first claim
    bool shiftedRange = false;                // 206 replies start one byte after the offset asked
    std::size_t chunk = 4096;                 // most bytes one Receive gives
    std::chrono::microseconds delay{0};       // before each Receive gives its bytes
    // Streams as servers send them: no Content-Length (the body ends with the connection),
    // chunked (a Transfer-Encoding, and a Content-Length that is wrong, as it must be ignored),
    // icy- headers.
    bool noLength = false;
    bool chunked = false;
    bool icy = false;
    // failAt and closeAt act on every reply that gets there, or when this is set, on the
    // first this many replies that cross them (those that start beyond are never cut).
    int faultTimes = 0;
    // Replies after the first this many are refused (cannot connect); -1: none is.
    int refuseAfter = -1;
    // An endless body, byte p of the live stream being LiveByte(p). A reply starts at the
    // server's live point, which moves on with every byte sent and by liveGap more between
    // two replies (what a listener misses while it reconnects). failAfter breaks each live
    // connection after that many bytes; closeAfter ends each one there.
    bool live = false;
    std::uint64_t liveGap = 0;
    // A reply after the first starts this many bytes before the live point (as a radio
    // server's burst on connect), after liveGap has moved it on.
    std::uint64_t liveBurst = 0;
    std::optional<std::uint64_t> failAfter;
    std::optional<std::uint64_t> closeAfter;
};

// Byte p of a live stream: a pattern of its own, so that a skipped or repeated part shows.
std::uint8_t LiveByte(std::uint64_t p);

// Small blocks and a small cache, so a few KiB cross every boundary and evict (the cache
// holds twice the read-ahead and a run, as the defaults do).
RangeStreamLimits SmallLimits();

// Bytes that differ at every offset within a few blocks, so misplaced blocks show.
std::vector<std::uint8_t> PatternBytes(std::size_t size);

class FakeHttp : public TransferLauncher {
public:
    static constexpr const wchar_t* kUrl = L"http://fake.test/start";

    explicit FakeHttp(FakeServer server) : m_server(std::move(server)) {}
    ~FakeHttp() override;

    bool Launch(std::unique_ptr<RangeTransfer> transfer) override;

    void ReleaseStalls();
    // Transfer threads that have not finished yet.
    int Running() const { return m_running; }
    // Every request sent, as "URL @offset" (or "URL" without a range).
    std::vector<std::string> Requests() const;
    // Waits until every transfer thread has ended; false after the bound.
    bool WaitIdle(std::chrono::milliseconds bound = std::chrono::milliseconds(5000)) const;

    FakeServer& Server() { return m_server; }
    // Where each live reply started in the live stream, in order.
    std::vector<std::uint64_t> LiveStarts() const;
    bool refuseLaunch = false;

private:
    class Exchange;
    friend class Exchange;

    FakeServer m_server;
    mutable std::mutex m_m;
    std::condition_variable m_stallCv;
    bool m_released = false;
    std::vector<std::string> m_requests;
    std::vector<std::uint64_t> m_liveStarts;
    std::uint64_t m_livePoint = 0;
    int m_replies = 0;
    int m_faults = 0;  // replies cut so far
    std::vector<std::thread> m_threads;
    std::atomic<int> m_running{0};
};

// What a test sink collected from the stream's diagnostics.
class Diagnostics {
public:
    RangeStream::DiagnosticSink Sink();
    std::string Text() const;

private:
    mutable std::mutex m_m;
    std::string m_text;
};
