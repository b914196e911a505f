/*
 * Answers HTTP transfers inside the process, from the settings of a fake server. Launch gives a
 * transfer a thread of its own, where RunHttpTransfer drives an Exchange: Send picks the reply's
 * status and fields, and Receive hands out the bytes, with the stalls, breaks and early ends that
 * were asked for. The request log, the reply and fault counters and the live position are shared
 * by the exchanges under one mutex.
 */
#include "FakeHttp.h"

#include <algorithm>
#include <cstring>

#include "urlreader/HttpTransfer.h"

RangeStreamLimits SmallLimits() {
    using namespace std::chrono_literals;
    RangeStreamLimits limits;
    limits.blockSize = 1024;
    limits.cacheBlocks = 16;
    limits.readAheadBlocks = 6;
    limits.runBlocks = 2;
    limits.seekBlocks = 2;
    limits.parallelTransfers = 3;
    limits.stallLimit = 5000ms;
    limits.openLimit = 5000ms;
    limits.headBlocks = 4;
    limits.reconnectPause = 2ms;
    // Each test asks for the requests it looks at; the open's own looks have a test of theirs.
    limits.fetchOpenLooks = false;
    return limits;
}

// A byte's value follows from its offset (0 gives 0, 1 gives 187), so that misplaced data shows up
// in a comparison.
std::vector<std::uint8_t> PatternBytes(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    return bytes;
}

// The value follows from the position in the live stream; position 1 gives 60. It repeats every
// 32768 positions, so a shift by a multiple of that can't be seen.
std::uint8_t LiveByte(std::uint64_t p) { return static_cast<std::uint8_t>((p * 40503u) >> 7); }

namespace {
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }
}  // namespace

class FakeHttp::Exchange : public HttpExchange {
public:
    Exchange(FakeHttp& owner) : m_owner(owner), m_s(owner.m_server) {}

    bool Send(const std::wstring& url, std::uint64_t offset, std::uint64_t end, bool ranged,
              HttpReplyFields* fields, std::string* problem) override {
        const std::string u = Narrow(url);
        bool first;
        int reply;
        {
            // Released at the end of this block, since the live and fault branches below lock the
            // same mutex, which one thread can't lock twice.
            std::lock_guard<std::mutex> lock(m_owner.m_m);
            first = m_owner.m_requests.empty();
            reply = m_owner.m_replies++;
            m_owner.m_requests.push_back(ranged ? u + " @" + std::to_string(offset) +
                                                      (end ? "-" + std::to_string(end) : "")
                                                : u);
        }
        // Replies count from 0: with refuseAfter 2, two requests are answered and the third is
        // refused.
        if (m_s.refuseAfter >= 0 && reply >= m_s.refuseAfter) {
            *problem = "cannot connect";
            return false;
        }
        const std::size_t slash = u.rfind('/');
        const std::string name = u.substr(slash + 1);
        if (name == "refused") {
            *problem = "cannot connect";
            return false;
        }
        // With redirects 2, a name such as "song" leads to hop1, hop1 leads to hop2, and hop2 is
        // served.
        if (m_s.redirectLoop ||
            (m_s.redirects > 0 && name != "hop" + std::to_string(m_s.redirects))) {
            const int hop = name.rfind("hop", 0) == 0 ? std::stoi(name.substr(3)) : 0;
            fields->status = 302;
            fields->location = m_s.redirectLoop ? "start" : "hop" + std::to_string(hop + 1);
            return true;
        }
        if (m_s.status) {
            fields->status = m_s.status;
            fields->contentLength = "0";
            return true;
        }
        if (m_s.icy) {
            fields->icy = true;
        }
        if (m_s.live) {
            fields->status = 200;
            std::lock_guard<std::mutex> lock(m_owner.m_m);
            // The first connection starts at the live point as it is. A later one finds it moved
            // on by the gap and back by the burst: 10000 with a gap of 500 and a burst of 2000
            // gives 8500. The min keeps the unsigned value from wrapping below 0.
            if (!m_owner.m_liveStarts.empty()) {
                m_owner.m_livePoint += m_s.liveGap;
                m_owner.m_livePoint -= std::min(m_owner.m_livePoint, m_s.liveBurst);
            }
            m_owner.m_liveStarts.push_back(m_owner.m_livePoint);
            m_live = true;
            m_sent = 0;
            return true;
        }
        const std::uint64_t size = m_s.body.size();
        const std::uint64_t total = (!first && m_s.laterTotal) ? *m_s.laterTotal : size;
        m_pos = 0;
        if (ranged && m_s.ranges) {
            if (offset >= size) {
                fields->status = 416;
                return true;
            }
            // Changes the stated start while m_pos stays at the true offset, so that shiftedRange
            // makes the header disagree with the bytes.
            const std::uint64_t shown = offset + (m_s.shiftedRange ? 1 : 0);
            // end is exclusive, with 0 for no end, but the header's last byte is inclusive: 1024
            // to 2048 of 10000 bytes reads "bytes 1024-2047/10000".
            const std::uint64_t last = std::min(size, end ? end : size) - 1;
            fields->status = 206;
            fields->contentRange = "bytes " + std::to_string(shown) + "-" + std::to_string(last) +
                                   "/" + std::to_string(total);
            fields->contentLength = std::to_string(last + 1 - shown);
            m_pos = offset;
            m_end = last + 1;
        } else {
            fields->status = 200;
            fields->contentLength = std::to_string(total);
            m_end = size;
        }
        m_faulty = true;
        // With faultTimes 0 the faults apply to every reply. Otherwise a reply gets them only if
        // one lies inside its range and the count isn't used up, and it counts once even if both
        // do.
        if (m_s.faultTimes > 0) {
            std::lock_guard<std::mutex> lock(m_owner.m_m);
            m_faulty = false;
            for (const auto& at : {m_s.failAt, m_s.closeAt})
                if (at && m_pos < *at && *at < m_end && m_owner.m_faults < m_s.faultTimes)
                    m_faulty = true;
            m_owner.m_faults += m_faulty ? 1 : 0;
        }
        if (m_s.noLength)
            fields->contentLength.reset();
        if (m_s.chunked) {
            fields->transferEncoding = "chunked";
            fields->contentLength = "7";
        }
        return true;
    }

    long long Receive(std::uint8_t* buffer, std::size_t size, std::string* problem) override {
        if (m_live)
            return ReceiveLive(buffer, size, problem);
        const auto failAt = m_faulty ? m_s.failAt : std::nullopt;
        const auto closeAt = m_faulty ? m_s.closeAt : std::nullopt;
        if (failAt && m_pos >= *failAt) {
            *problem = "connection reset";
            return -1;
        }
        if (closeAt && m_pos >= *closeAt)
            return 0;
        // Waits without a time limit for ReleaseStalls. The flag stays set, so later stalls pass
        // straight through.
        if (m_s.stallAt && m_pos >= *m_s.stallAt) {
            std::unique_lock<std::mutex> lock(m_owner.m_m);
            m_owner.m_stallCv.wait(lock, [&] { return m_owner.m_released; });
        }
        if (m_s.delay.count() > 0)
            std::this_thread::sleep_for(m_s.delay);
        const std::uint64_t available = m_end + m_s.extra - m_pos;
        m_overran = available > size;
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(available, size));
        // The loop below cuts n further: at 2048 with failAt 3000 it is at most 952, so a later
        // call starts exactly at 3000 and fails there.
        n = std::min(n, m_s.chunk);
        // Events happen exactly at their offsets.
        for (const auto& at : {m_s.stallAt, closeAt, failAt})
            if (at && m_pos < *at)
                n = static_cast<std::size_t>(std::min<std::uint64_t>(n, *at - m_pos));
        for (std::size_t i = 0; i < n; ++i)
            buffer[i] = m_pos + i < m_end ? m_s.body[m_pos + i] : 0xA5;
        m_pos += n;
        return static_cast<long long>(n);
    }

    bool Overran() const override { return m_overran; }

private:
    long long ReceiveLive(std::uint8_t* buffer, std::size_t size, std::string* problem) {
        std::size_t n = std::min(size, m_s.chunk);
        // These limits count the bytes of this connection, unlike closeAt and failAt, which are
        // offsets in the body.
        if (m_s.closeAfter && m_sent >= *m_s.closeAfter)
            return 0;
        if (m_s.failAfter && m_sent >= *m_s.failAfter) {
            *problem = "connection reset";
            return -1;
        }
        for (const auto& after : {m_s.failAfter, m_s.closeAfter})
            if (after)
                n = static_cast<std::size_t>(std::min<std::uint64_t>(n, *after - m_sent));
        if (m_s.delay.count() > 0)
            std::this_thread::sleep_for(m_s.delay);
        // Taken after the sleep so that a slow connection doesn't hold up the others, and held
        // until the shared live point has moved, so that the bytes match their positions.
        std::lock_guard<std::mutex> lock(m_owner.m_m);
        for (std::size_t i = 0; i < n; ++i)
            buffer[i] = LiveByte(m_owner.m_livePoint + i);
        m_owner.m_livePoint += n;
        m_sent += n;
        return static_cast<long long>(n);
    }

    FakeHttp& m_owner;
    const FakeServer& m_s;
    std::uint64_t m_pos = 0;
    std::uint64_t m_end = 0;
    bool m_overran = false;
    bool m_faulty = true;
    bool m_live = false;
    std::uint64_t m_sent = 0;
};

FakeHttp::~FakeHttp() {
    // Has to come before the joins: a thread waiting in a stall would never end.
    ReleaseStalls();
    for (std::thread& t : m_threads)
        t.join();
}

bool FakeHttp::Launch(std::unique_ptr<RangeTransfer> transfer) {
    if (refuseLaunch)
        return false;
    // Raised before the thread exists, so that a WaitIdle right after Launch can't see 0 too
    // early.
    ++m_running;
    std::lock_guard<std::mutex> lock(m_m);
    m_threads.emplace_back([this, t = std::move(transfer)] {
        Exchange exchange(*this);
        std::vector<std::uint8_t> buffer(8192);
        RunHttpTransfer(*t, exchange, buffer.data(), buffer.size());
        --m_running;
    });
    return true;
}

void FakeHttp::ReleaseStalls() {
    std::lock_guard<std::mutex> lock(m_m);
    m_released = true;
    m_stallCv.notify_all();
}

std::vector<std::uint64_t> FakeHttp::LiveStarts() const {
    std::lock_guard<std::mutex> lock(m_m);
    return m_liveStarts;
}

std::vector<std::string> FakeHttp::Requests() const {
    std::lock_guard<std::mutex> lock(m_m);
    return m_requests;
}

bool FakeHttp::WaitIdle(std::chrono::milliseconds bound) const {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (m_running > 0) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

RangeStream::DiagnosticSink Diagnostics::Sink() {
    // The sink keeps a pointer to this object, which therefore has to outlive it. The lock lets
    // several threads report at once.
    return [this](const std::string& text) {
        std::lock_guard<std::mutex> lock(m_m);
        m_text += text;
    };
}

std::string Diagnostics::Text() const {
    std::lock_guard<std::mutex> lock(m_m);
    return m_text;
}
