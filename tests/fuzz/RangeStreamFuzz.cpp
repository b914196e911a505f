// The URL reader's stream over a scripted server whose behaviour comes from the input: body
// length, ranges honoured or not, redirects, a status, bodies that end early, fail, run past
// their length, start elsewhere or state another length later, in chunks of any size; bodies
// without a length or chunked, an Ogg body (whose granule positions the stream rebases), a
// live endless body whose connections break or end, faults on the first reply only, a server
// that refuses every later connection. Then reads anywhere (in order, for a live stream).
// Whatever the server does, a read never gives a byte other than the stream's (the file's,
// rebased for Ogg; the live connections' in turn), memory stays within the cache's bound, and
// from a server that keeps to the protocol (or breaks a connection once) every read gives all
// the bytes asked.
#include <chrono>
#include <cstring>

#include "tests/fuzz/FuzzTargets.h"
#include "tests/unit/urlreader/FakeHttp.h"
#include "urlreader/OggRebase.h"
#include "urlreader/RangeStream.h"
#include "urlreader/StreamEnd.h"

namespace {

using namespace std::chrono_literals;

RangeStreamLimits FuzzLimits() {
    RangeStreamLimits limits = SmallLimits();
    // The server answers at once: any wait this long is the stream's own fault.
    limits.stallLimit = 2000ms;
    limits.openLimit = 2000ms;
    limits.retryPause = 5ms;
    limits.reconnectPause = 1ms;
    return limits;
}

enum Mode : uint8_t {
    kNoLength = 1,
    kChunked = 2,
    kLive = 4,
    kIcy = 8,
    kOgg = 16,
    kOnce = 32,     // faults on the first reply that reaches them only
    kRefuse = 64,   // every connection after the first is refused
    kCloses = 128,  // a live connection ends where it would break
};

void PutPage(FuzzBytes& out, std::uint8_t flags, std::int64_t granule, std::uint32_t sequence,
             const FuzzBytes& packet) {
    const std::size_t at = out.size();
    const std::size_t segments = packet.size() / 255 + 1;
    out.resize(at + 27 + segments + packet.size(), 0);
    std::uint8_t* page = out.data() + at;
    std::memcpy(page, "OggS", 4);
    page[5] = flags;
    for (int i = 0; i < 8; ++i)
        page[6 + i] = static_cast<uint8_t>(static_cast<std::uint64_t>(granule) >> (8 * i));
    for (int i = 0; i < 4; ++i) {
        page[14 + i] = static_cast<uint8_t>(0x5EED >> (8 * i));
        page[18 + i] = static_cast<uint8_t>(sequence >> (8 * i));
    }
    page[26] = static_cast<uint8_t>(segments);
    for (std::size_t s = 0; s < segments; ++s)
        page[27 + s] = static_cast<uint8_t>(s + 1 < segments ? 255 : packet.size() % 255);
    if (!packet.empty())
        std::memcpy(page + 27 + segments, packet.data(), packet.size());
    const std::uint32_t crc = OggCrc(page, out.size() - at);
    for (int i = 0; i < 4; ++i)
        page[22 + i] = static_cast<uint8_t>(crc >> (8 * i));
}

// An Opus stream joined in its middle, its pages' sizes and granule steps from the input,
// and the same as the stream gives it when it has no length: granule positions from 1 on.
void OggBodies(FuzzReader& in, FuzzBytes* body, FuzzBytes* rebased) {
    const FuzzBytes head = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 2, 0x38, 1};
    const FuzzBytes tags = {'O', 'p', 'u', 's', 'T', 'a', 'g', 's', 0, 0, 0, 0};
    PutPage(*body, 0x02, 0, 0, head);
    PutPage(*body, 0, 0, 1, tags);
    *rebased = *body;
    std::int64_t granule = 1 + in.U32();
    std::optional<std::int64_t> base;  // from the first page on which a packet ends
    for (std::uint32_t sequence = 2; body->size() < 20000 && in.Remaining() > 8; ++sequence) {
        const FuzzBytes packet = in.Bytes(1 + in.U16() % 600);
        const bool ends = (in.U8() & 7) != 0;  // else no packet ends on the page
        if (ends && !base)
            base = granule - 1;
        PutPage(*body, 0, ends ? granule : -1, sequence, packet);
        PutPage(*rebased, 0, ends ? granule - *base : -1, sequence, packet);
        granule += in.U8() * 120;
    }
}

bool Run(const uint8_t* data, size_t size) {
    FuzzReader in(data, size);
    FakeServer server;
    const uint16_t length = in.U16();
    const uint8_t flags = in.U8();
    const uint8_t faults = in.U8();
    const uint8_t mode = in.U8();
    server.ranges = (flags & 1) == 0;
    server.shiftedRange = (faults & 1) != 0;
    server.redirects = (flags >> 1) % 4 == 3 ? 1 : 0;
    if ((faults & 0x0E) == 0x02)
        server.status = 500;
    else if ((faults & 0x0E) == 0x04)
        server.status = 206;  // a partial reply with no range at all
    server.noLength = (mode & kNoLength) != 0;
    server.chunked = (mode & kChunked) != 0;
    server.live = (mode & kLive) != 0;
    server.icy = (mode & kIcy) != 0;
    server.faultTimes = (mode & kOnce) ? 1 : 0;
    server.refuseAfter = (mode & kRefuse) ? 1 : -1;
    const uint16_t at = in.U16();
    FuzzBytes expected;
    const bool ogg = (mode & kOgg) && !server.live;
    if (!ogg)
        server.body = PatternBytes(length % 24000);
    if (faults & 0x40)
        server.extra = in.U8() + 1;
    if (faults & 0x80)
        server.laterTotal = (ogg ? 0 : server.body.size()) + (in.U8() % 3) - 1;
    server.chunk = 1 + in.U16() % 8192;
    if (ogg)
        OggBodies(in, &server.body, &expected);
    const bool withoutLength = (server.noLength || server.chunked) && !server.ranges;
    if (!ogg || !withoutLength)
        expected = server.body;
    // Without a length, bytes sent past the body are the stream's (the rebasing stops at them).
    if (withoutLength)
        expected.insert(expected.end(), server.extra, 0xA5);
    if (faults & 0x10) {
        server.closeAt = at % (server.body.size() + 1);
        if (server.live)
            server.closeAfter = 1 + at % 5000;
    }
    if (faults & 0x20) {
        server.failAt = at % (server.body.size() + 1);
        if (server.live)
            server.failAfter = 1 + at % 5000;
    }
    if (server.live && (mode & kCloses) && server.failAfter) {
        server.closeAfter = server.failAfter;
        server.failAfter.reset();
    }
    // An empty file is answered 416 to any range, as servers do: an empty stream.
    const bool plain = !server.shiftedRange && !server.status && !server.extra &&
                       (!server.laterTotal || *server.laterTotal == server.body.size()) &&
                       !(mode & kRefuse);
    // A broken connection is opened again and goes on; one that ends early is a body's end
    // without a length (the stream ends there).
    const bool mended = !(mode & kRefuse) && (mode & kOnce);
    const bool honest =
        plain && !server.live &&
        ((!server.closeAt && !server.failAt) || (mended && !(withoutLength && server.closeAt)));

    FakeHttp http(server);
    Diagnostics diagnostics;
    const RangeStreamLimits limits = FuzzLimits();
    RangeStream stream(&http, limits, diagnostics.Sink());
    const bool opened = stream.Open(FakeHttp::kUrl);
    FUZZ_CHECK(opened || !honest || server.live);
    if (!opened)
        return false;
    FUZZ_CHECK(stream.Live() == server.icy);
    if (server.live) {
        // In order, each connection's bytes from where the server was when it came, or the
        // end where a connection ended without icy- headers.
        const uint64_t per =
            std::min(server.failAfter.value_or(UINT64_MAX), server.closeAfter.value_or(UINT64_MAX));
        uint64_t pos = 0;
        for (int i = 0; i < 6 && in.Remaining() > 0; ++i) {
            const size_t asked = in.U16() % 5000;
            FuzzBytes out(asked);
            size_t copied = 0;
            const ReadStatus status =
                stream.Read(pos, asked, out.data(), &copied, RangeStream::Clock::now() + 5s);
            FUZZ_CHECK(status != ReadStatus::TimedOut);
            if (status != ReadStatus::Ok)
                break;
            const std::vector<uint64_t> starts = http.LiveStarts();
            for (size_t j = 0; j < copied; ++j) {
                const uint64_t p = pos + j;
                FUZZ_CHECK(p / per < starts.size());
                FUZZ_CHECK(out[j] == LiveByte(starts[p / per] + p % per));
            }
            FUZZ_CHECK(copied == asked || stream.Length());
            pos += copied;
        }
        FuzzBytes far(128);
        size_t copied = 0;
        if (!stream.Length()) {
            FUZZ_CHECK(stream.Read(kMaxStreamLength - 128, 128, far.data(), &copied) ==
                       ReadStatus::Ok);
            FUZZ_CHECK(copied == 128 && far == FuzzBytes(128, 0));
        }
    } else {
        if (!withoutLength) {
            // The first body reply states the length (after a redirect, the scripted server
            // already gives its later one).
            const bool laterFirst = server.redirects > 0 && server.laterTotal;
            FUZZ_CHECK(!honest ||
                       stream.Length() == (laterFirst ? *server.laterTotal : server.body.size()));
        }
        FUZZ_CHECK(stream.RangesHonoured() == server.ranges || !honest);
        for (int i = 0; i < 6 && in.Remaining() > 0; ++i) {
            const uint64_t offset = in.U32() % (expected.size() + 2048);
            const size_t asked = in.U16() % 5000;
            FuzzBytes out(asked);
            size_t copied = 0;
            const bool known = stream.Length().has_value();
            const ReadStatus status =
                stream.Read(offset, asked, out.data(), &copied, RangeStream::Clock::now() + 5s);
            FUZZ_CHECK(status != ReadStatus::TimedOut);
            FUZZ_CHECK(copied <= asked);
            FUZZ_CHECK(offset + copied <= expected.size() || copied == 0 || !known);
            // Bytes of the stream, or, far beyond those come of one without a length, what
            // is said to be there: an Ogg stream's far pages, or zeros (also while its first
            // page has not come).
            FuzzBytes far(copied);
            if (!known && copied > 0)
                FillFarBeyond(expected.data(), expected.size(), offset, far.data(), far.size());
            bool bytes = true;
            bool pages = !known;
            bool zeros = !known;
            for (size_t j = 0; j < copied; ++j) {
                bytes = bytes && offset + j < expected.size() && out[j] == expected[offset + j];
                pages = pages && out[j] == far[j];
                zeros = zeros && out[j] == 0;
            }
            const bool faraway = pages || zeros;
            FUZZ_CHECK(bytes || faraway);
            const std::optional<uint64_t> length = stream.Length();
            const size_t whole = !length             ? asked
                                 : offset >= *length ? 0
                                                     : std::min<uint64_t>(asked, *length - offset);
            // (A read that began before the end of a body without a length was asked in full.)
            FUZZ_CHECK(status != ReadStatus::Ok || copied == whole || (!known && copied <= asked));
            // A stream without a length is read once: a read behind what is held may fail.
            FUZZ_CHECK(status == ReadStatus::Ok || !honest || withoutLength);
        }
    }
    const RangeStream::Stats stats = stream.GetStats();
    FUZZ_CHECK(stats.mostCacheBytes <=
               (limits.cacheBlocks + limits.headBlocks + 4) * limits.blockSize);
    FUZZ_CHECK(diagnostics.Text().empty() || !honest || server.extra > 0 || mended ||
               withoutLength);
    return true;
}

FuzzBytes Seed(uint16_t length, uint8_t flags, uint8_t faults, uint8_t mode, uint16_t at,
               uint16_t chunk) {
    FuzzBytes input;
    PutLE(input, length, 2);
    input.push_back(flags);
    input.push_back(faults);
    input.push_back(mode);
    PutLE(input, at, 2);
    if (faults & 0x40)
        input.push_back(100);
    if (faults & 0x80)
        input.push_back(2);
    PutLE(input, chunk - 1, 2);
    if (mode & kOgg) {
        PutLE(input, 960000, 4);
        for (int page = 0; page < 40; ++page) {
            PutLE(input, 100 + page * 37, 2);
            input.insert(input.end(), static_cast<size_t>(100 + page * 37), uint8_t(page));
            input.push_back(page % 5 ? 1 : 0);
            input.push_back(8);
        }
    }
    for (const uint32_t offset : {0u, 1023u, 5000u, 900u, uint32_t{length} - 10, 20000u}) {
        PutLE(input, offset, 4);
        PutLE(input, 2000, 2);
    }
    return input;
}

std::vector<FuzzSeed> Seeds() {
    return {
        Seed(20000, 0, 0, 0, 0, 700),
        Seed(20000, 1, 0, 0, 0, 4096),
        Seed(5000, 6, 0, 0, 0, 1),
        Seed(9000, 0, 0x10, 0, 3000, 999),
        Seed(9000, 1, 0x10, 0, 3000, 999),
        Seed(9000, 0, 0x20, 0, 4096, 512),
        Seed(3000, 0, 0x40, 0, 0, 8192),
        Seed(12000, 0, 0x80, 0, 0, 700),
        Refused(Seed(12000, 0, 1, 0, 0, 700)),                 // the range starts elsewhere
        Refused(Seed(100, 0, 2, 0, 0, 1)),                     // status 500
        Seed(0, 0, 0, 0, 0, 700),                              // empty: 416
        Seed(20000, 1, 0, kNoLength, 0, 700),                  // ended by the connection
        Seed(20000, 1, 0x20, kChunked | kOnce, 7000, 333),     // chunked, broken once
        Seed(20000, 0, 0x20, kOnce, 7000, 333),                // ranges, broken once
        Seed(9000, 1, 0x20, kNoLength | kRefuse, 3000, 999),   // broken, then refused
        Seed(0, 1, 0, kNoLength | kOgg, 0, 777),               // Ogg joined in the middle
        Seed(0, 1, 0x20, kChunked | kOgg | kOnce, 9000, 555),  // the same, broken once
        Seed(0, 0, 0x20, kLive | kIcy, 3000, 1000),            // live, broken again and again
        Seed(0, 0, 0x20, kLive | kIcy | kCloses, 2500, 1000),  // live, ended again and again
        Seed(0, 0, 0x20, kLive | kCloses, 2500, 1000),         // ended without icy: the end
    };
}

}  // namespace

const FuzzTarget& RangeStreamTarget() {
    static const FuzzTarget target{"range_stream", Run, Seeds, {0, 2, 3, 4, 5}, {}, 20240618};
    return target;
}
