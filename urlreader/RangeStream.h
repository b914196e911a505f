// A remote byte stream read at any offset, as the async reader's callers read a file: the
// bytes come from HTTP transfers into a bounded block cache, and reads are served from it.
//
// Where the server honours ranges, each transfer asks for a bounded run of blocks (a GET with
// "Range: bytes=a-b"), and a reader that goes through the stream in order has the next runs
// fetched ahead of it by several transfers at once, up to a bounded read-ahead: one
// connection alone is far slower than the platform's file reader here, several together are
// not. A read elsewhere starts a short transfer there. Where the server ignores ranges, one
// transfer reads the body from the start, ahead of the reader by the read-ahead, and a read
// behind what is cached starts it again from the start; the stream's first blocks stay
// pinned in the cache, for the splitter's type finding and its return to the start.
//
// A reply without a length (a body that the connection's end ends, or a chunked one) is a
// stream of unknown length: internet radio, or a file a server sends so. It is read once, in
// order, never with ranges: its first blocks are pinned, the blocks just behind the reader
// are cached, and a read of anything older fails. Length() is unknown until the body ends,
// which is the end of the stream; Available() says how far the bytes have come meanwhile.
// Memory stays the same however long the stream runs.
//
// A connection that breaks is opened again, a few times in a row at most, after a pause that
// doubles each time; each try and the giving up are diagnostics. With ranges the new request
// asks from the byte reached. Without, it is a new GET: where the length is known its body is
// skipped up to the byte reached; where it is not, a body that starts with the stream's own
// first bytes is the file sent again and is skipped likewise, and any other is a live
// stream's, whose bytes follow on from where the old ones broke off (what the server sent in
// between is lost). A live stream (announced by icy- headers) that ends is opened again too.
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
    // Without ranges, the stream's first blocks, kept whatever else goes (beyond the cache).
    std::size_t headBlocks = 16;
    // A broken connection is opened again up to this many times in a row (a connection that
    // brings a block resets the count), the first after reconnectPause, each later one after
    // twice the pause before it: 5 tries within 16 s.
    int reconnectTries = 5;
    std::chrono::milliseconds reconnectPause{500};
    // With ranges, the first reply also starts what the platform's splitter reads next when
    // it opens a file: the runs after the first, and the block at the middle of the stream
    // (its type finding looks there, after the stream's last bytes, for MPEG audio), so that
    // they come in parallel rather than one round trip after another. A read of the stream's
    // last block also fetches the block before it, where an index at the end begins (each a
    // transfer of its own: a read waits only on a transfer about to bring its block).
    bool fetchOpenLooks = true;
    // Reads in order elsewhere for this many blocks are where reading now goes: transfers for
    // the old place are then abandoned.
    std::size_t settleBlocks = 4;
    // Every request (its range and why it was made) and every read (where, how long it
    // waited) goes to the diagnostic sink as well: to see what a splitter asks for, in turn.
    bool trace = false;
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

    // What the next request asks for; a reconnect changes them.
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
    // The body ended as its connection says. True when the request is to be sent again (the
    // body ended early, or a live stream ended: as Lost).
    bool Complete();
    // The connection could not be made or broke. True, after the pause, when the request is to
    // be sent again; false when the transfer is over (abandoned, or the tries used up).
    bool Lost(const std::string& problem);
    // The reply cannot be used: the transfer ends.
    void Fail(const std::string& problem);
    // Something the server got wrong that the transfer could work around, for the diagnostic.
    void Warn(const std::string& problem);

private:
    const std::shared_ptr<RangeStreamCore> m_core;
    const std::uint64_t m_id;
    // Only the transfer's own thread reads these; a reconnect sets them, on that thread.
    std::wstring m_url;
    std::uint64_t m_offset;
    std::uint64_t m_end;
    bool m_ranged;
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
        std::uint64_t reconnects = 0;  // requests sent again after a connection broke
        int mostTransfers = 0;         // the most that ran at once
        std::uint64_t bytesDelivered = 0;
        std::uint64_t furthestRead = 0;            // the end of the read that reached furthest
        std::size_t cacheBytes = 0;                // BlockCache::BytesHeld
        std::size_t mostCacheBytes = 0;            // the most it has been
        int readsWaiting = 0;                      // reads waiting on the network now
        std::chrono::milliseconds longestWait{0};  // how long the oldest of them has waited
    };

    // The launcher must outlive this object; transfers it runs hold the shared state only.
    RangeStream(TransferLauncher* launcher, RangeStreamLimits limits, DiagnosticSink sink);
    ~RangeStream();
    RangeStream(const RangeStream&) = delete;
    RangeStream& operator=(const RangeStream&) = delete;

    // Starts the first transfer and waits for its reply: true once the server has answered
    // with a body; false after the diagnostic otherwise. Only once per stream.
    bool Open(const std::wstring& url);
    // The stream's length: from the reply's headers, or once a body without one has ended.
    std::optional<std::uint64_t> Length() const;
    // The URL the stream's replies come from: the one opened, or where its redirects led.
    std::wstring Url() const;
    // How many bytes from the start have come so far (the length, once it is known).
    std::uint64_t Available() const;
    bool RangesHonoured() const;
    // Announced as a live stream (icy- headers).
    bool Live() const;

    // Copies the bytes at [offset, offset + size) clipped to the stream's end into out;
    // *copied says how many. Waits for the network as needed, until the deadline if any.
    // Without a length yet, a read that starts farther than the read-ahead beyond the bytes
    // come so far on a live stream, or as far as no stream goes, is answered at once with
    // what StreamEnd.h says is there, rather than a wait for the stream to get there.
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
