// The URL reader's stream over a scripted server whose behaviour comes from the input: body
// length, ranges honoured or not, redirects, a status, bodies that end early, fail, run past
// their length, start elsewhere or state another length later, in chunks of any size. Then
// reads anywhere. Whatever the server does, a read never gives a byte other than the file's,
// and from a server that keeps to the protocol every read gives all the bytes asked.
#include <chrono>

#include "tests/fuzz/FuzzTargets.h"
#include "tests/unit/urlreader/FakeHttp.h"
#include "urlreader/RangeStream.h"

namespace {

using namespace std::chrono_literals;

RangeStreamLimits FuzzLimits() {
    RangeStreamLimits limits = SmallLimits();
    // The server answers at once: any wait this long is the stream's own fault.
    limits.stallLimit = 2000ms;
    limits.openLimit = 2000ms;
    limits.retryPause = 5ms;
    return limits;
}

bool Run(const uint8_t* data, size_t size) {
    FuzzReader in(data, size);
    FakeServer server;
    server.body = PatternBytes(in.U16() % 24000);
    const uint8_t flags = in.U8();
    const uint8_t faults = in.U8();
    server.ranges = (flags & 1) == 0;
    server.shiftedRange = (faults & 1) != 0;
    server.redirects = (flags >> 1) % 4 == 3 ? 1 : 0;
    if ((faults & 0x0E) == 0x02)
        server.status = 500;
    else if ((faults & 0x0E) == 0x04)
        server.status = 206;  // a partial reply with no range at all
    const uint16_t at = in.U16();
    if (faults & 0x10)
        server.closeAt = at % (server.body.size() + 1);
    if (faults & 0x20)
        server.failAt = at % (server.body.size() + 1);
    if (faults & 0x40)
        server.extra = in.U8() + 1;
    if (faults & 0x80)
        server.laterTotal = server.body.size() + (in.U8() % 3) - 1;
    server.chunk = 1 + in.U16() % 8192;
    // An empty file is answered 416 to any range, as servers do; it has nothing to play.
    const bool honest = !(server.body.empty() && server.ranges) && !server.shiftedRange &&
                        !server.status && !server.closeAt && !server.failAt &&
                        (!server.laterTotal || *server.laterTotal == server.body.size());

    FakeHttp http(server);
    Diagnostics diagnostics;
    RangeStream stream(&http, FuzzLimits(), diagnostics.Sink());
    const bool opened = stream.Open(FakeHttp::kUrl);
    FUZZ_CHECK(opened || !honest);
    if (!opened)
        return false;
    // The first body reply states the length (after a redirect, the scripted server already
    // gives its later one).
    const bool laterFirst = server.redirects > 0 && server.laterTotal;
    FUZZ_CHECK(stream.Length() == (laterFirst ? *server.laterTotal : server.body.size()));
    FUZZ_CHECK(stream.RangesHonoured() == server.ranges || !honest);

    const std::vector<uint8_t>& body = server.body;
    for (int i = 0; i < 6 && in.Remaining() > 0; ++i) {
        const uint64_t offset = in.U32() % (body.size() + 2048);
        const size_t asked = in.U16() % 5000;
        FuzzBytes out(asked);
        size_t copied = 0;
        const ReadStatus status =
            stream.Read(offset, asked, out.data(), &copied, RangeStream::Clock::now() + 5s);
        FUZZ_CHECK(status != ReadStatus::TimedOut);
        FUZZ_CHECK(copied <= asked);
        FUZZ_CHECK(offset + copied <= body.size() || copied == 0);
        for (size_t j = 0; j < copied; ++j)
            FUZZ_CHECK(out[j] == body[offset + j]);
        const uint64_t length = stream.Length().value_or(0);
        const size_t expected = offset >= length ? 0 : std::min<uint64_t>(asked, length - offset);
        FUZZ_CHECK(status != ReadStatus::Ok || copied == expected);
        FUZZ_CHECK(status == ReadStatus::Ok || !honest);
    }
    FUZZ_CHECK(diagnostics.Text().empty() || !honest || server.extra > 0);
    return true;
}

FuzzBytes Seed(uint16_t length, uint8_t flags, uint8_t faults, uint16_t at, uint16_t chunk) {
    FuzzBytes input;
    PutLE(input, length, 2);
    input.push_back(flags);
    input.push_back(faults);
    PutLE(input, at, 2);
    if (faults & 0x40)
        input.push_back(100);
    if (faults & 0x80)
        input.push_back(2);
    PutLE(input, chunk - 1, 2);
    for (const uint32_t offset : {0u, 1023u, 5000u, 900u, uint32_t{length} - 10, 20000u}) {
        PutLE(input, offset, 4);
        PutLE(input, 2000, 2);
    }
    return input;
}

std::vector<FuzzBytes> Seeds() {
    return {
        Seed(20000, 0, 0, 0, 700),      Seed(20000, 1, 0, 0, 4096),
        Seed(5000, 6, 0, 0, 1),         Seed(9000, 0, 0x10, 3000, 999),
        Seed(9000, 1, 0x10, 3000, 999), Seed(9000, 0, 0x20, 4096, 512),
        Seed(3000, 0, 0x40, 0, 8192),   Seed(12000, 0, 0x80, 0, 700),
        Seed(12000, 0, 1, 0, 700),      Seed(100, 0, 2, 0, 1),
    };
}

}  // namespace

const FuzzTarget& RangeStreamTarget() {
    static const FuzzTarget target{"range_stream", Run, Seeds, {0, 2, 3, 4}, {}, 20240618};
    return target;
}
