// A remote byte stream read at any offset, as the async reader's callers read a file: the
// bytes come from HTTP transfers into a bounded block cache, and reads are served from it.
//
// Where the server honours ranges, each transfer asks for a bounded run of blocks (a GET with
// "Range: bytes=a-b"), and a reader that goes through the stream in order has the next runs
// fetched ahead of it by several transfers at once, up to a bounded read-ahead: one
// connection alone is far slower than the platform's file reader here, several together are
// not. A read elsewhere starts a short transfer there. Where the server ignores ranges, one
// transfer reads the body from the start, ahead of the reader by the read-ahead, and a read
// behind what is cached starts it again from the start.
//
// Every transfer runs on a thread of its own that the TransferLauncher starts; a transfer
// the stream no longer wants is abandoned and its thread leaves as soon as its blocking
// network call returns. So a read waits only on a condition variable, and CancelReads,
// BeginFlush, Detach and destruction end every wait at once, whatever the network does.
//
// Threads: Open, Read and the control calls from any threads; reads take turns. Transfer
// threads call RangeTransfer. Everything shares one mutex, never held across a network call.
// No platform types: the host tests drive it with transfers of their own.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "urlreader/HttpReply.h"

struct RangeStreamLimits {
    std::size_t blockSize = 64 * 1024;
    // The stream's whole memory (8 MiB); at least twice the read-ahead and a run, so that
    // blocks fetched ahead are not pushed out before they are read.
    std::size_t cacheBlocks = 128;
    std::size_t readAheadBlocks = 48;  // how far transfers run ahead of the latest read
    // With ranges: the blocks one transfer asks for while reading goes in order, the blocks
    // of a transfer for a read elsewhere, and how many transfers fetch ahead at once.
    std::size_t runBlocks = 16;
    std::size_t seekBlocks = 1;
    std::size_t parallelTransfers = 6;
    // A read gives up when its transfer has brought nothing for this long (the transfer's
    // own network timeouts normally end it first).
    std::chrono::milliseconds stallLimit{20000};
    // After a transfer failed, no new one starts for this long: reads that need one fail.
    std::chrono::milliseconds retryPause{10000};
    // Open gives up when the first reply has not come within this long.
    std::chrono::milliseconds openLimit{20000};
};

enum class ReadStatus {
    Ok,         // every byte asked, or all up to the end of the stream
    Cancelled,  // CancelReads came while the read waited
    Flushing,   // between BeginFlush and EndFlush
    Detached,   // between Detach and Attach
    TimedOut,   // the read's deadline passed first
    Failed,     // the network or the server failed it; the diagnostic has been sent
};

class RangeStreamCore;

// One transfer as its thread sees it: what to fetch, and where its reply and bytes go.
class RangeTransfer {
public:
    RangeTransfer(std::shared_ptr<RangeStreamCore> core, std::uint64_t id, std::wstring url,
                  std::uint64_t offset, std::uint64_t end, bool ranged);

    const std::wstring& Url() const { return m_url; }
    std::uint64_t Offset() const { return m_offset; }
    // Where the asked range ends (exclusive), or 0 for the end of the stream.
    std::uint64_t End() const { return m_end; }
    // Whether to ask for the body from Offset() with a Range header.
    bool Ranged() const { return m_ranged; }

    // The stream no longer wants this transfer: the thread should end it.
    bool Abandoned() const;
    // A redirect was followed: later transfers go straight to url.
    void Redirected(const std::wstring& url);
    // The reply's headers, judged by CheckHttpReply as a body. False when the stream refuses
    // it (abandoned, or the reply contradicts the stream's length); the thread then ends.
    bool Opened(const HttpReply& reply);
    // The next body bytes, in order. Waits while the transfer is far enough ahead of the
    // reader; false once abandoned (the thread then ends).
    bool Deliver(const std::uint8_t* data, std::size_t size);
    // The body ended: after all its bytes (success), or early, with what went wrong.
    void Complete();
    void Fail(const std::string& problem);
    // Something the server got wrong that the transfer could work around, for the diagnostic.
    void Warn(const std::string& problem);

private:
    const std::shared_ptr<RangeStreamCore> m_core;
    const std::uint64_t m_id;
    const std::wstring m_url;
    const std::uint64_t m_offset;
    const std::uint64_t m_end;
    const bool m_ranged;
};

// Starts a thread that runs one transfer. False when no thread could be started.
class TransferLauncher {
public:
    virtual ~TransferLauncher() = default;
    virtual bool Launch(std::unique_ptr<RangeTransfer> transfer) = 0;
};

class RangeStream {
public:
    using Clock = std::chrono::steady_clock;
    using DiagnosticSink = std::function<void(const std::string& text)>;

    struct Stats {
        std::uint64_t transfersStarted = 0;
        int mostTransfers = 0;  // the most that ran at once
        std::uint64_t bytesDelivered = 0;
        std::size_t cacheBytes = 0;                // BlockCache::BytesHeld
        int readsWaiting = 0;                      // reads waiting on the network now
        std::chrono::milliseconds longestWait{0};  // how long the oldest of them has waited
    };

    // The launcher must outlive this object; transfers it runs hold the shared state only.
    RangeStream(TransferLauncher* launcher, RangeStreamLimits limits, DiagnosticSink sink);
    ~RangeStream();
    RangeStream(const RangeStream&) = delete;
    RangeStream& operator=(const RangeStream&) = delete;

    // Starts the first transfer and waits for its reply: true once the stream's length is
    // known; false after the diagnostic otherwise. Only once per stream.
    bool Open(const std::wstring& url);
    std::uint64_t Length() const;
    bool RangesHonoured() const;

    // Copies the bytes at [offset, offset + size) clipped to the stream's end into out;
    // *copied says how many. Waits for the network as needed, until the deadline if any.
    ReadStatus Read(std::uint64_t offset, std::size_t size, std::uint8_t* out, std::size_t* copied,
                    std::optional<Clock::time_point> deadline = {});

    // Ends the reads waiting now (they return Cancelled); later reads go on as usual.
    void CancelReads();
    // While set, a read that has seen no byte come for this long returns Cancelled (the
    // transfer goes on); for a graph on its way out of the running state, whose splitter
    // must not be held by the network.
    void SetPatience(std::optional<std::chrono::milliseconds> patience);
    // Until EndFlush, every read ends at once with Flushing.
    void BeginFlush();
    void EndFlush();
    // Until Attach, every read ends at once with Detached and no transfer runs.
    void Detach();
    void Attach();

    Stats GetStats() const;

private:
    TransferLauncher* const m_launcher;  // not owned
    const std::shared_ptr<RangeStreamCore> m_core;
};
