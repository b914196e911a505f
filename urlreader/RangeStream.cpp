#include "urlreader/RangeStream.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <utility>

#include "urlreader/BlockCache.h"
#include "urlreader/HttpUrl.h"

// The state that the stream and its transfer threads share; it lives while either holds it.
class RangeStreamCore {
public:
    using Clock = RangeStream::Clock;

    RangeStreamCore(RangeStreamLimits limits, RangeStream::DiagnosticSink sink)
        : limits(limits), cache(limits.blockSize, limits.cacheBlocks), sink(std::move(sink)) {}

    enum class Ranges { Unknown, Yes, No };
    enum class State { Idle, Opening, Streaming, Ended };

    // The transfer that runs now; older ones are abandoned.
    struct Current {
        std::uint64_t start = 0;  // where it was asked to begin
        std::uint64_t next = 0;   // absolute offset of its next byte
        std::uint64_t end = 0;    // where its body ends (known once opened)
        State state = State::Idle;
        bool failed = false;
        Clock::time_point lastProgress;
        BlockCache::Bytes pending;  // the block being filled: bytes from next rounded down
    };

    const RangeStreamLimits limits;
    std::mutex m;
    std::condition_variable dataCv;  // readers: bytes came, a transfer ended, a cancel
    std::condition_variable roomCv;  // transfers: the reader moved on, or they were abandoned
    BlockCache cache;
    const RangeStream::DiagnosticSink sink;

    std::wstring url;
    bool opened = false;
    std::uint64_t total = 0;
    Ranges ranges = Ranges::Unknown;
    std::uint64_t currentId = 0;
    Current cur;
    std::uint64_t readPos = 0;  // where the latest read wanted bytes, for the read-ahead
    std::uint64_t epoch = 0;    // CancelReads moves it on
    bool reading = false;       // a read has its turn
    bool flushing = false;
    bool detached = false;
    bool closed = false;
    // When a transfer last failed: for a while after it, reads that need the network fail at
    // once, so a splitter retrying against a dead or stalled server is not held each time.
    std::optional<Clock::time_point> lastFailure;
    bool quietNoted = false;      // the fast failures have been reported
    Clock::time_point waitStart;  // when the read waiting on the network began to
    std::optional<std::chrono::milliseconds> patience;  // SetPatience
    // Who waits, so that a delivery wakes a thread only when it has what that thread wants:
    // on this platform every wake is a round trip through the system.
    bool readerWaiting = false;    // a read waits in WaitForBytes...
    std::uint64_t waitingFor = 0;  // ...for the bytes before this offset
    int turnWaiters = 0;           // reads waiting for their turn
    int transfersWaiting = 0;      // transfers (abandoned ones too) wait for the reader
    RangeStream::Stats stats;

    std::uint64_t BlockSize() const { return limits.blockSize; }
    std::uint64_t ReadAheadBytes() const { return limits.readAheadBlocks * BlockSize(); }

    void Report(const std::string& problem) {
        if (sink)
            sink("URL Reader: " + problem + " (" + UrlForDiagnostics(url) + ")\n");
    }

    bool IsCurrent(std::uint64_t id) const { return id == currentId && !closed && !detached; }

    // The reader has got to pos: a transfer waiting for it to move on may go on.
    void MoveReadPos(std::uint64_t pos) {
        if (readPos == pos)
            return;
        readPos = pos;
        if (transfersWaiting > 0)
            roomCv.notify_all();
    }

    // The running transfer failed: reported, and remembered for the pause before new ones.
    void Failed(const std::string& problem) {
        cur.state = State::Ended;
        cur.failed = true;
        lastFailure = Clock::now();
        quietNoted = false;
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

    void Abandon() {
        ++currentId;
        cur = Current{};
        roomCv.notify_all();
        dataCv.notify_all();
    }

    // Whether the running transfer brings pos soon: it is at or before pos and, with ranges,
    // no farther from it than the skip limit.
    bool CanReach(std::uint64_t pos) const {
        if (cur.state != State::Opening && cur.state != State::Streaming)
            return false;
        const std::uint64_t from = cur.state == State::Opening ? cur.start : cur.next;
        if (pos < from || (cur.state == State::Streaming && pos >= cur.end))
            return false;
        const std::uint64_t skip =
            std::min(limits.skipBlocks, limits.readAheadBlocks) * BlockSize();
        return ranges == Ranges::No || pos - from <= skip;
    }

    // Where a transfer for pos begins: the block's start with ranges, else the stream's.
    std::uint64_t StartFor(std::uint64_t pos) const {
        return ranges != Ranges::No ? pos - pos % BlockSize() : 0;
    }

    bool Start(TransferLauncher* launcher, std::uint64_t pos) {
        Abandon();
        const bool ranged = ranges != Ranges::No;
        const std::uint64_t start = StartFor(pos);
        cur.start = start;
        cur.next = start;
        cur.state = State::Opening;
        cur.lastProgress = Clock::now();
        ++stats.transfersStarted;
        auto transfer = std::make_unique<RangeTransfer>(self.lock(), currentId, url, start, ranged);
        if (!launcher->Launch(std::move(transfer))) {
            Failed("no thread could be started for a transfer");
            return false;
        }
        return true;
    }

    // Blocks far behind the latest read would only push out blocks that are wanted.
    bool WorthKeeping(std::uint64_t block) const {
        const std::uint64_t keep =
            (limits.cacheBlocks - std::min(limits.cacheBlocks - 1, limits.readAheadBlocks)) *
            BlockSize();
        const std::uint64_t blockEnd = (block + 1) * BlockSize();
        return blockEnd + keep > readPos;
    }

    void Append(const std::uint8_t* data, std::size_t size) {
        while (size > 0) {
            if (cur.pending.capacity() < BlockSize())
                cur.pending = cache.TakeBuffer();
            const std::size_t room = static_cast<std::size_t>(BlockSize() - cur.pending.size());
            const std::size_t n = std::min(room, size);
            cur.pending.insert(cur.pending.end(), data, data + n);
            data += n;
            size -= n;
            cur.next += n;
            if (cur.pending.size() == BlockSize() || cur.next == total) {
                const std::uint64_t block = (cur.next - 1) / BlockSize();
                if (WorthKeeping(block))
                    cache.Insert(block, std::move(cur.pending));
                cur.pending.clear();
            }
        }
    }

    // Waits until the running transfer has brought the bytes from pos up to until (or ended,
    // or was replaced), or the wait is interrupted, the deadline passes or the transfer
    // stalls. until is within pos's block: the reader copies a block's bytes at once.
    template <class Interrupted>
    std::optional<ReadStatus> WaitForBytes(std::unique_lock<std::mutex>& lock, std::uint64_t pos,
                                           std::uint64_t until,
                                           std::optional<Clock::time_point> deadline,
                                           Interrupted&& interrupted) {
        const std::uint64_t id = currentId;
        // Reads take turns, so at most one waits here: its start is the oldest wait's.
        ++stats.readsWaiting;
        waitStart = Clock::now();
        readerWaiting = true;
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
            if (!IsCurrent(id) || cur.state == State::Ended || cache.Contains(pos / BlockSize()) ||
                (cur.state == State::Streaming && cur.next > pos &&
                 cur.next >= std::min(until, cur.end)))
                return std::nullopt;
            const Clock::time_point now = Clock::now();
            if (deadline && now >= *deadline)
                return ReadStatus::TimedOut;
            const Clock::time_point stall = cur.lastProgress + limits.stallLimit;
            if (now >= stall) {
                Failed("no data for " + std::to_string(limits.stallLimit.count()) + " ms");
                Abandon();
                return ReadStatus::Failed;
            }
            Clock::time_point wake = deadline ? std::min(*deadline, stall) : stall;
            if (patience) {
                const Clock::time_point giveUp = std::max(cur.lastProgress, waitStart) + *patience;
                if (now >= giveUp)
                    return ReadStatus::Cancelled;
                wake = std::min(wake, giveUp);
            }
            dataCv.wait_until(lock, wake);
        }
    }

    // Copies what is already here of [pos, end): from a cached block, or from the block the
    // transfer is filling. 0 when the byte at pos has not come yet.
    std::size_t CopyAvailable(std::uint64_t pos, std::uint64_t end, std::uint8_t* out) {
        const std::uint64_t block = pos / BlockSize();
        const std::size_t within = static_cast<std::size_t>(pos % BlockSize());
        const BlockCache::Bytes* bytes = cache.Find(block);
        if (!bytes && (cur.state == State::Streaming || cur.state == State::Ended) &&
            pos < cur.next && (cur.next - 1) / BlockSize() == block && cur.next % BlockSize() != 0)
            bytes = &cur.pending;
        if (!bytes || within >= bytes->size())
            return 0;
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(end - pos, bytes->size() - within));
        std::memcpy(out, bytes->data() + within, n);
        return n;
    }

    std::weak_ptr<RangeStreamCore> self;
};

RangeTransfer::RangeTransfer(std::shared_ptr<RangeStreamCore> core, std::uint64_t id,
                             std::wstring url, std::uint64_t offset, bool ranged)
    : m_core(std::move(core)), m_id(id), m_url(std::move(url)), m_offset(offset), m_ranged(ranged) {
}

bool RangeTransfer::Abandoned() const {
    std::lock_guard<std::mutex> lock(m_core->m);
    return !m_core->IsCurrent(m_id);
}

void RangeTransfer::Redirected(const std::wstring& url) {
    std::lock_guard<std::mutex> lock(m_core->m);
    if (m_core->IsCurrent(m_id))
        m_core->url = url;
}

bool RangeTransfer::Opened(const HttpReply& reply) {
    RangeStreamCore& c = *m_core;
    std::lock_guard<std::mutex> lock(c.m);
    if (!c.IsCurrent(m_id) || c.cur.state != RangeStreamCore::State::Opening)
        return false;
    if (!c.opened) {
        c.opened = true;
        c.total = reply.totalLength;
        c.ranges = reply.partial ? RangeStreamCore::Ranges::Yes : RangeStreamCore::Ranges::No;
    } else if (reply.totalLength != c.total) {
        c.Failed("the stream's length changed from " + std::to_string(c.total) + " to " +
                 std::to_string(reply.totalLength) + " bytes");
        return false;
    } else if (m_ranged && !reply.partial) {
        c.ranges = RangeStreamCore::Ranges::No;  // the range was ignored: the body starts at 0
    }
    c.cur.start = reply.bodyOffset;
    c.cur.next = reply.bodyOffset;
    c.cur.end = reply.bodyOffset + reply.bodyLength;
    c.cur.state = RangeStreamCore::State::Streaming;
    c.cur.lastProgress = RangeStream::Clock::now();
    c.dataCv.notify_all();
    return true;
}

bool RangeTransfer::Deliver(const std::uint8_t* data, std::size_t size) {
    RangeStreamCore& c = *m_core;
    std::unique_lock<std::mutex> lock(c.m);
    while (c.IsCurrent(m_id) && c.cur.next >= c.readPos + c.ReadAheadBytes()) {
        ++c.transfersWaiting;
        c.roomCv.wait(lock);
        --c.transfersWaiting;
    }
    if (!c.IsCurrent(m_id) || c.cur.state != RangeStreamCore::State::Streaming)
        return false;
    // Bytes past the end of the body are the server's fault; they are never stored.
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, c.cur.end - c.cur.next));
    c.Append(data, n);
    c.stats.bytesDelivered += n;
    c.cur.lastProgress = RangeStream::Clock::now();
    if (c.readerWaiting && c.cur.next >= std::min(c.waitingFor, c.cur.end))
        c.dataCv.notify_all();
    return n == size;
}

void RangeTransfer::Complete() {
    RangeStreamCore& c = *m_core;
    std::lock_guard<std::mutex> lock(c.m);
    if (!c.IsCurrent(m_id))
        return;
    if (c.cur.state == RangeStreamCore::State::Streaming && c.cur.next < c.cur.end) {
        c.Failed("the body ended after " + std::to_string(c.cur.next - c.cur.start) + " of " +
                 std::to_string(c.cur.end - c.cur.start) + " bytes");
        return;
    }
    c.cur.state = RangeStreamCore::State::Ended;
    c.dataCv.notify_all();
}

void RangeTransfer::Fail(const std::string& problem) {
    RangeStreamCore& c = *m_core;
    std::lock_guard<std::mutex> lock(c.m);
    if (c.IsCurrent(m_id))
        c.Failed(problem);
}

void RangeTransfer::Warn(const std::string& problem) {
    std::lock_guard<std::mutex> lock(m_core->m);
    if (m_core->IsCurrent(m_id))
        m_core->Report(problem);
}

RangeStream::RangeStream(TransferLauncher* launcher, RangeStreamLimits limits, DiagnosticSink sink)
    : m_launcher(launcher), m_core(std::make_shared<RangeStreamCore>(limits, std::move(sink))) {
    m_core->self = m_core;
}

RangeStream::~RangeStream() {
    std::lock_guard<std::mutex> lock(m_core->m);
    m_core->closed = true;
    m_core->Abandon();
    m_core->cache.Clear();
}

bool RangeStream::Open(const std::wstring& url) {
    RangeStreamCore& c = *m_core;
    std::unique_lock<std::mutex> lock(c.m);
    if (c.opened || c.cur.state != RangeStreamCore::State::Idle)
        return false;
    c.url = url;
    if (!c.Start(m_launcher, 0))
        return false;
    const std::uint64_t id = c.currentId;
    const bool answered = c.dataCv.wait_for(lock, c.limits.openLimit, [&] {
        return !c.IsCurrent(id) || c.cur.state != RangeStreamCore::State::Opening;
    });
    if (c.opened)
        return true;
    if (!answered && c.IsCurrent(id)) {
        c.Report("no reply within " + std::to_string(c.limits.openLimit.count()) + " ms");
        c.Abandon();
    }
    return false;
}

std::uint64_t RangeStream::Length() const {
    std::lock_guard<std::mutex> lock(m_core->m);
    return m_core->total;
}

bool RangeStream::RangesHonoured() const {
    std::lock_guard<std::mutex> lock(m_core->m);
    return m_core->ranges == RangeStreamCore::Ranges::Yes;
}

ReadStatus RangeStream::Read(std::uint64_t offset, std::size_t size, std::uint8_t* out,
                             std::size_t* copied, std::optional<Clock::time_point> deadline) {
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

    // Reads take turns: two readers far apart would otherwise abandon each other's transfer.
    while (c.reading) {
        if (auto status = interrupted())
            return *status;
        ++c.turnWaiters;
        const bool timedOut =
            deadline && c.dataCv.wait_until(lock, *deadline) == std::cv_status::timeout;
        if (!deadline)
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

    if (offset >= c.total || size == 0)
        return ReadStatus::Ok;
    const std::uint64_t end = offset + std::min<std::uint64_t>(size, c.total - offset);
    std::uint64_t pos = offset;
    c.MoveReadPos(offset);
    std::uint64_t waitedOn = 0;  // the transfer this read started or waited for, plus one
    while (pos < end) {
        const std::size_t n = c.CopyAvailable(pos, end, out + (pos - offset));
        if (n > 0) {
            pos += n;
            *copied += n;
            continue;
        }
        c.MoveReadPos(pos);
        if (!c.CanReach(pos)) {
            // A transfer this read relied on ended without bringing pos: the read fails
            // rather than asking the same server again and again.
            if (waitedOn == c.currentId + 1 && c.cur.failed)
                return ReadStatus::Failed;
            // One that ended where a new one would begin again cannot get further either.
            if (waitedOn == c.currentId + 1 && c.cur.start == c.StartFor(pos)) {
                c.Report("the server's replies end before byte " + std::to_string(pos));
                return ReadStatus::Failed;
            }
            if (c.HoldingBack() || !c.Start(m_launcher, pos))
                return ReadStatus::Failed;
        }
        waitedOn = c.currentId + 1;
        const std::uint64_t blockEnd = (pos / c.BlockSize() + 1) * c.BlockSize();
        if (auto status = c.WaitForBytes(lock, pos, std::min(end, blockEnd), deadline, interrupted))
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
    m_core->Abandon();
}

void RangeStream::Attach() {
    std::lock_guard<std::mutex> lock(m_core->m);
    m_core->detached = false;
}

RangeStream::Stats RangeStream::GetStats() const {
    std::lock_guard<std::mutex> lock(m_core->m);
    Stats stats = m_core->stats;
    stats.cacheBytes = m_core->cache.BytesHeld();
    if (stats.readsWaiting > 0)
        stats.longestWait =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_core->waitStart);
    return stats;
}
