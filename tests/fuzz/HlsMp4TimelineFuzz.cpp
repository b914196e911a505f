// The decode times of a live stream's fMP4 segments (HlsMp4Timeline.h), moved in bytes from
// the network. The input's first byte is the initialization section's length; the rest is
// cut into two segments. Rebase changes no byte but those of the
// tfdt fields (at most 8 per "tfdt" in the segment) and never the size. The buffers are exact,
// so AddressSanitizer reports any byte read past them.
#include <algorithm>
#include <cstring>

#include "tests/fuzz/FuzzTargets.h"
#include "urlreader/HlsMp4Timeline.h"

namespace {

std::size_t Count(const FuzzBytes& bytes, const char* type) {
    std::size_t found = 0;
    for (std::size_t i = 0; i + 4 <= bytes.size(); ++i)
        found += std::memcmp(&bytes[i], type, 4) == 0 ? 1 : 0;
    return found;
}

bool Run(const uint8_t* data, size_t size) {
    if (size < 2)
        return false;
    const std::size_t rest = size - 1;
    const std::size_t initEnd = std::min<std::size_t>(rest, data[0]);
    const FuzzBytes init(data + 1, data + 1 + initEnd);
    HlsMp4Timeline timeline;
    if (!timeline.SetInit(init.data(), init.size()))
        return false;
    const std::size_t half = initEnd + (rest - initEnd) / 2;
    bool changed = false;
    for (const auto& [from, to] : {std::pair{initEnd, half}, std::pair{half, rest}}) {
        const FuzzBytes sent(data + 1 + from, data + 1 + to);
        FuzzBytes segment = sent;
        timeline.Rebase(segment.data(), segment.size(), 2 * kHlsTicksPerSecond);
        FUZZ_CHECK(segment.size() == sent.size());
        std::size_t differ = 0;
        for (std::size_t i = 0; i < sent.size(); ++i)
            differ += segment[i] != sent[i] ? 1 : 0;
        FUZZ_CHECK(differ <= 8 * Count(sent, "tfdt"));
        changed = changed || differ > 0;
    }
    return changed;
}

void Put(FuzzBytes& b, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

FuzzBytes Box(const char* type, const FuzzBytes& body) {
    FuzzBytes b;
    Put(b, 8 + body.size(), 4);
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

FuzzBytes Cat(std::initializer_list<FuzzBytes> parts) {
    FuzzBytes out;
    for (const FuzzBytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Version 0 tkhd or mdhd: version and flags, two times, then the value.
FuzzBytes Header(const char* type, uint32_t value) {
    FuzzBytes body(12, 0);
    Put(body, value, 4);
    body.resize(body.size() + 8);
    return Box(type, body);
}

FuzzBytes Segment(uint64_t time, int version) {
    FuzzBytes tfhd(4, 0);
    Put(tfhd, 1, 4);
    FuzzBytes tfdt{static_cast<uint8_t>(version), 0, 0, 0};
    Put(tfdt, time, version == 1 ? 8 : 4);
    return Cat({Box("styp", FuzzBytes(8, 's')),
                Box("moof", Box("traf", Cat({Box("tfhd", tfhd), Box("tfdt", tfdt)}))),
                Box("mdat", FuzzBytes(16, 7))});
}

std::vector<FuzzSeed> Seeds() {
    const FuzzBytes init =
        Box("moov", Box("trak", Cat({Header("tkhd", 1), Box("mdia", Header("mdhd", 90000))})));
    const auto length = static_cast<uint8_t>(init.size());
    return {
        Cat({{length}, init, Segment(900000, 0), Segment(1080000, 0)}),
        Cat({{length}, init, Segment(900000, 1), Segment(5, 1)}),
        Refused(Cat({{length}, init})),
    };
}

}  // namespace

const FuzzTarget& HlsMp4TimelineTarget() {
    static const FuzzTarget target{"hls_mp4_timeline",
                                   Run,
                                   Seeds,
                                   {2, 10, 50, 90},
                                   {"moov", "trak", "tkhd", "mdia", "mdhd", "moof", "traf", "tfhd",
                                    "tfdt", std::string("\0\0\0\1", 4)},
                                   20270104};
    return target;
}
