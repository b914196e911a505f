#include "urlreader/RangeStream.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "urlreader/BlockCache.h"
#include "urlreader/HttpUrl.h"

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
        Clock::time_point lastProgress;
        BlockCache::Bytes pending;  // the block being filled: bytes from next rounded down

        bool Live() const { return state != State::Ended; }
        // Whether pos is in its body (brought already, or still to come).
        bool Covers(std::uint64_t pos) const { return Live() && pos >= start && pos < end; }
        // Whether its bytes will reach pos without a new request.
        bool Brings(std::uint64_t pos) const {
            return Live() && pos < end && pos >= (state == State::Opening ? start : next);
        }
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
    std::vector<Transfer> transfers;  // live ones, and the few that ended last
    std::uint64_t lastId = 0;
    std::uint64_t readPos = 0;  // where the latest read wanted bytes, for the read-ahead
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

    std::uint64_t BlockSize() const { return limits.blockSize; }
    std::uint64_t Blocks(std::size_t n) const { return n * BlockSize(); }
    std::uint64_t ReadAheadBytes() const { return Blocks(limits.readAheadBlocks); }
    std::uint64_t BlockStart(std::uint64_t pos) const { return pos - pos % BlockSize(); }

    void Report(const std::string& problem) {
        if (sink)
            sink("URL Reader: " + problem + " (" + UrlForDiagnostics(url) + ")\n");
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

    // Its thread learns it is not wanted at its next call and ends.
    void Abandon(Transfer& t) {
        t.state = State::Ended;
        t.pending = BlockCache::Bytes{};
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
        t.state = State::Ended;
        t.failed = true;
        t.pending = BlockCache::Bytes{};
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

    // Starts a transfer for blocks from pos's (from the stream's start without ranges), of
    // blocks blocks with ranges. Null when no thread could take it (reported).
    Transfer* Start(TransferLauncher* launcher, std::uint64_t pos, std::size_t blocks) {
        // Ended transfers are kept only while a read may still ask how theirs went.
        transfers.erase(std::remove_if(transfers.begin(), transfers.end(),
                                       [](const Transfer& t) { return !t.Live(); }),
                        transfers.end());
        const bool ranged = ranges != Ranges::No;
        Transfer t;
        t.id = ++lastId;
        t.start = ranged ? BlockStart(pos) : 0;
        t.next = t.start;
        t.end = ranged && opened ? std::min(total, t.start + Blocks(blocks)) : total;
        t.lastProgress = Clock::now();
        // Before the length is known the first request asks for a run all the same.
        const std::uint64_t askedEnd = ranged ? t.start + Blocks(blocks) : 0;
        if (!opened)
            t.end = askedEnd;
        ++stats.transfersStarted;
        auto transfer = std::make_unique<RangeTransfer>(
            self.lock(), t.id, url, t.start, askedEnd >= total && opened ? 0 : askedEnd, ranged);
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

    // Reading goes in order: runs from the block after pos up to the read-ahead are fetched by
    // up to parallelTransfers transfers at once. Nothing here is reported: fetching ahead is
    // only a help.
    void FetchAhead(TransferLauncher* launcher, std::uint64_t pos) {
        const auto recent = [&](const std::optional<Clock::time_point>& at) {
            return at && Clock::now() - *at < limits.retryPause;
        };
        if (ranges != Ranges::Yes || recent(lastFailure) || recent(lastAheadFailure))
            return;
        const std::uint64_t windowEnd = std::min(total, pos + ReadAheadBytes());
        std::uint64_t cursor = BlockStart(pos) + BlockSize();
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
            const Transfer* started = Start(launcher, cursor, limits.runBlocks);
            if (!started)
                return;
            cursor = started->end;
        }
    }

    // Blocks far behind the latest read would only push out blocks that are wanted.
    bool WorthKeeping(std::uint64_t block) const {
        const std::uint64_t keep =
            Blocks(limits.cacheBlocks - std::min(limits.cacheBlocks - 1, limits.readAheadBlocks));
        return (block + 1) * BlockSize() + keep > readPos;
    }

    void Append(Transfer& t, const std::uint8_t* data, std::size_t size) {
        while (size > 0) {
            if (t.pending.capacity() < BlockSize())
                t.pending = cache.TakeBuffer();
            const std::size_t room = static_cast<std::size_t>(BlockSize() - t.pending.size());
            const std::size_t n = std::min(room, size);
            t.pending.insert(t.pending.end(), data, data + n);
            data += n;
            size -= n;
            t.next += n;
            if (t.pending.size() == BlockSize() || t.next == total) {
                const std::uint64_t block = (t.next - 1) / BlockSize();
                if (WorthKeeping(block))
                    cache.Insert(block, std::move(t.pending));
                t.pending.clear();
            }
        }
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
        if (!bytes || within >= bytes->size())
            return 0;
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(end - pos, bytes->size() - within));
        std::memcpy(out, bytes->data() + within, n);
        return n;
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
    if (!c.opened) {
        c.opened = true;
        c.total = reply.totalLength;
        c.ranges = reply.partial ? Ranges::Yes : Ranges::No;
    } else if (reply.totalLength != c.total) {
        c.Failed(*t, "the stream's length changed from " + std::to_string(c.total) + " to " +
                         std::to_string(reply.totalLength) + " bytes");
        return false;
    } else if (m_ranged && !reply.partial) {
        // The range was ignored: this body starts at 0, and no other request will do better.
        c.ranges = Ranges::No;
        for (RangeStreamCore::Transfer& other : c.transfers)
            if (other.id != m_id && other.Live())
                c.Abandon(other);
    }
    t->start = reply.bodyOffset;
    t->next = reply.bodyOffset;
    t->end = reply.bodyOffset + reply.bodyLength;
    t->state = State::Streaming;
    t->lastProgress = RangeStream::Clock::now();
    c.dataCv.notify_all();
    return true;
}

bool RangeTransfer::Deliver(const std::uint8_t* data, std::size_t size) {
    RangeStreamCore& c = *m_core;
    std::unique_lock<std::mutex> lock(c.m);
    RangeStreamCore::Transfer* t = c.Wanted(m_id);
    while (t && t->next >= c.readPos + c.ReadAheadBytes()) {
        ++c.transfersWaiting;
        c.roomCv.wait(lock);
        --c.transfersWaiting;
        t = c.Wanted(m_id);  // the list may have changed meanwhile
    }
    if (!t || t->state != RangeStreamCore::State::Streaming)
        return false;
    // Bytes past the end of the body are the server's fault; they are never stored.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, t->end - t->next));
    c.Append(*t, data, n);
    c.stats.bytesDelivered += n;
    t->lastProgress = RangeStream::Clock::now();
    if (c.readerWaiting && c.waitingOn == m_id && t->next >= std::min(c.waitingFor, t->end))
        c.dataCv.notify_all();
    return n == size;
}

void RangeTransfer::Complete() {
    RangeStreamCore& c = *m_core;
    std::lock_guard<std::mutex> lock(c.m);
    RangeStreamCore::Transfer* t = c.Wanted(m_id);
    if (!t)
        return;
    if (t->state == RangeStreamCore::State::Streaming && t->next < t->end) {
        c.Failed(*t, "the body ended after " + std::to_string(t->next - t->start) + " of " +
                         std::to_string(t->end - t->start) + " bytes");
        return;
    }
    t->state = RangeStreamCore::State::Ended;
    t->pending = BlockCache::Bytes{};
    c.dataCv.notify_all();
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
}

RangeStream::~RangeStream() {
    std::lock_guard<std::mutex> lock(m_core->m);
    m_core->closed = true;
    m_core->AbandonAll();
    m_core->cache.Clear();
}

bool RangeStream::Open(const std::wstring& url) {
    RangeStreamCore& c = *m_core;
    std::unique_lock<std::mutex> lock(c.m);
    if (c.opened || !c.transfers.empty())
        return false;
    c.url = url;
    const RangeStreamCore::Transfer* first = c.Start(m_launcher, 0, c.limits.runBlocks);
    if (!first)
        return false;
    const std::uint64_t id = first->id;
    const bool answered = c.dataCv.wait_for(lock, c.limits.openLimit, [&] {
        const RangeStreamCore::Transfer* t = c.Wanted(id);
        return !t || t->state != RangeStreamCore::State::Opening;
    });
    if (c.opened)
        return true;
    if (!answered) {
        c.Report("no reply within " + std::to_string(c.limits.openLimit.count()) + " ms");
        c.AbandonAll();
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

    if (offset >= c.total || size == 0)
        return ReadStatus::Ok;
    const std::uint64_t end = offset + std::min<std::uint64_t>(size, c.total - offset);
    // In order: this read starts within the block where the last one ended, or the next.
    const bool inOrder = offset >= c.BlockStart(c.lastReadEnd) &&
                         offset < c.BlockStart(c.lastReadEnd) + 2 * c.BlockSize();
    const bool newBlock =
        c.BlockStart(end - 1) != c.BlockStart(std::max<std::uint64_t>(c.lastReadEnd, 1) - 1);
    c.lastReadEnd = end;
    c.MoveReadPos(offset);
    if (inOrder && newBlock)
        c.FetchAhead(m_launcher, end - 1);

    std::uint64_t pos = offset;
    std::uint64_t waitedOn = 0;  // the transfer this read last waited for
    while (pos < end) {
        const std::size_t n = c.CopyAvailable(pos, end, out + (pos - offset));
        if (n > 0) {
            pos += n;
            *copied += n;
            continue;
        }
        c.MoveReadPos(pos);
        Transfer* t = c.Bringing(pos);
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
            if (c.HoldingBack())
                return ReadStatus::Failed;
            // A read elsewhere: transfers for the old place are not wanted any more (without
            // ranges, none is: the new one starts from the beginning).
            for (Transfer& other : c.transfers)
                if (other.Live() && (c.ranges == RangeStreamCore::Ranges::No || other.end <= pos ||
                                     other.start > pos + c.ReadAheadBytes()))
                    c.Abandon(other);
            t = c.Start(m_launcher, pos, inOrder ? c.limits.runBlocks : c.limits.seekBlocks);
            if (!t)
                return ReadStatus::Failed;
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
    if (stats.readsWaiting > 0)
        stats.longestWait =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_core->waitStart);
    return stats;
}
