// The HLS stream's patches of fMP4 pieces, found in a piece's first bytes from the network
// (HlsMp4Fix.h). The input's first byte says whether it is an initialization section, the
// rest is the piece's head. Every patch must lie inside the head, a media segment's patches
// must turn a "sidx" type into "free", and an init section's must write the mvhd duration
// field after a timescale that is not 0; applied at any offset, the patches change only the
// bytes they cover. The head is an exact-size buffer, so AddressSanitizer reports any byte
// read past it.
#include <cstring>

#include "tests/fuzz/FuzzTargets.h"
#include "urlreader/HlsMp4Fix.h"

namespace {

bool Run(const uint8_t* data, size_t size) {
    if (size == 0)
        return false;
    const bool init = (data[0] & 1) != 0;
    const FuzzBytes head(data + 1, data + size);
    const std::vector<HlsBytePatch> patches =
        HlsMp4Patches(head.data(), head.size(), init, 6 * kHlsTicksPerSecond);
    for (const HlsBytePatch& patch : patches) {
        FUZZ_CHECK(!patch.bytes.empty());
        FUZZ_CHECK(patch.offset + patch.bytes.size() <= head.size());
        if (init) {
            FUZZ_CHECK(patches.size() == 1);
            FUZZ_CHECK(patch.bytes.size() == 4 || patch.bytes.size() == 8);
            FUZZ_CHECK(patch.offset >= 4);
            FUZZ_CHECK(std::memcmp(&head[patch.offset - 4], "\0\0\0\0", 4) != 0);  // timescale
        } else {
            FUZZ_CHECK(patch.bytes == (std::vector<uint8_t>{'f', 'r', 'e', 'e'}));
            FUZZ_CHECK(std::memcmp(&head[patch.offset], "sidx", 4) == 0);
        }
    }
    // Applied to a part of the head, the patches change its bytes as they do the whole head's.
    FuzzBytes whole = head;
    HlsApplyPatches(patches, 0, whole.data(), whole.size());
    const size_t from = head.size() / 3;
    FuzzBytes part(head.begin() + static_cast<std::ptrdiff_t>(from), head.end());
    HlsApplyPatches(patches, from, part.data(), part.size());
    FUZZ_CHECK(
        std::equal(part.begin(), part.end(), whole.begin() + static_cast<std::ptrdiff_t>(from)));
    return !patches.empty();
}

void Put32(FuzzBytes& b, uint32_t v) {
    for (int i = 3; i >= 0; --i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

FuzzBytes Box(const char* type, const FuzzBytes& body) {
    FuzzBytes b;
    Put32(b, static_cast<uint32_t>(8 + body.size()));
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

FuzzBytes Mvhd(uint8_t version, uint32_t timescale) {
    FuzzBytes body{version, 0, 0, 0};
    body.resize(body.size() + (version == 1 ? 16 : 8));
    Put32(body, timescale);
    body.resize(body.size() + (version == 1 ? 8 : 4) + 80);
    return Box("mvhd", body);
}

std::vector<FuzzSeed> Seeds() {
    const FuzzBytes ftyp = Box("ftyp", FuzzBytes(16, 'i'));
    const FuzzBytes sidx = Box("sidx", FuzzBytes(44, 1));
    const FuzzBytes moof = Box("moof", FuzzBytes(40, 2));
    return {
        Cat({{1}, ftyp, Box("moov", Cat({Mvhd(0, 1000), Box("trak", FuzzBytes(20, 3))}))}),
        Cat({{1}, ftyp, Box("moov", Mvhd(1, 90000))}),
        Cat({{0}, Box("styp", FuzzBytes(12, 4)), sidx, sidx, moof}),
        Cat({{0}, sidx, moof, Box("mdat", FuzzBytes(64, 5))}),
        Refused(Cat({{1}, ftyp, Box("moov", Mvhd(0, 0))})),
        Refused(Cat({{0}, moof, sidx})),
    };
}

}  // namespace

const FuzzTarget& HlsMp4FixTarget() {
    // The boxes' sizes and the mvhd's timescale in the first seed.
    static const FuzzTarget target{
        "hls_mp4_fix",
        Run,
        Seeds,
        {1, 25, 33, 53},
        {"sidx", "moov", "mvhd", "moof", "free", std::string("\0\0\0\1", 4)},
        20270103};
    return target;
}
