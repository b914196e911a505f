/*
 * Builds small MP4 pieces byte by byte and compares them whole after patching. Box, Mvhd and Cat
 * assemble both the input and the expected result; Patched asks HlsMp4Patches for the changes and
 * applies them with HlsApplyPatches to its own copy. The init flag selects the rules: true fills
 * in a missing mvhd duration, false turns indexes ahead of the first moof into free boxes.
 * Patching overwrites bytes in place, so box sizes and offsets stay the same.
 */
#include "urlreader/HlsMp4Fix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low bytes of value with the most significant first, as MP4 fields are stored; 28 in 4
// bytes becomes 0, 0, 0, 28.
void Append(Bytes* out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out->push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

Bytes Box(const std::string& type, const Bytes& body) {
    Bytes out;
    // The size counts its own 8-byte header, so a 20-byte body gives 28.
    Append(&out, 8 + body.size(), 4);
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// An mvhd of the version with the timescale and duration given, its other fields zero.
Bytes Mvhd(int version, std::uint32_t timescale, std::uint64_t duration) {
    Bytes body{static_cast<std::uint8_t>(version), 0, 0, 0};
    body.resize(body.size() + (version == 1 ? 16 : 8));  // creation and modification times
    Append(&body, timescale, 4);
    Append(&body, duration, version == 1 ? 8 : 4);
    body.resize(body.size() + 80);  // rate, volume, matrix, next track
    return Box("mvhd", body);
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Patched(Bytes bytes, bool init, HlsTicks duration) {
    const std::vector<HlsBytePatch> patches =
        HlsMp4Patches(bytes.data(), bytes.size(), init, duration);
    HlsApplyPatches(patches, 0, bytes.data(), bytes.size());
    return bytes;
}

TEST(HlsMp4Fix, TheInitSectionsMvhdGetsThePlaylistsDurationWhenItHasNone) {
    // In the mvhd's own units 6.5 s is 6.5 x 1000 = 6500 or 6.5 x 90000 = 585000. Without a
    // timescale there is nothing to convert to, and the box stays as it is.
    const HlsTicks sixSeconds = 6 * kHlsTicksPerSecond + 5000000;  // 6.5 s
    const Bytes ftyp = Box("ftyp", Bytes(20, 1));
    const Bytes trak = Box("trak", Bytes(40, 2));
    const struct {
        const char* what;
        Bytes mvhd;
        Bytes expected;
    } cases[] = {
        {"version 0", Mvhd(0, 1000, 0), Mvhd(0, 1000, 6500)},
        {"version 1, 90 kHz", Mvhd(1, 90000, 0), Mvhd(1, 90000, 585000)},
        {"version 0, all ones", Mvhd(0, 1000, 0xFFFFFFFF), Mvhd(0, 1000, 6500)},
        {"a duration of its own stays", Mvhd(0, 1000, 4000), Mvhd(0, 1000, 4000)},
        {"no timescale", Mvhd(0, 0, 0), Mvhd(0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes init = Cat({ftyp, Box("moov", Cat({c.mvhd, trak}))});
        EXPECT_EQ(Patched(init, true, sixSeconds),
                  Cat({ftyp, Box("moov", Cat({c.expected, trak}))}));
        // A media segment's rules leave an init section alone.
        EXPECT_EQ(Patched(init, false, sixSeconds), init);
    }
}

TEST(HlsMp4Fix, ASegmentsIndexesBeforeItsFirstFragmentBecomeFreeBoxes) {
    const Bytes styp = Box("styp", Bytes(16, 3));
    const Bytes sidx = Box("sidx", Bytes(44, 4));
    const Bytes freed = Box("free", Bytes(44, 4));
    const Bytes moof = Box("moof", Bytes(100, 5));
    const Bytes mdat = Box("mdat", Bytes(300, 6));
    const Bytes segment = Cat({styp, sidx, sidx, moof, mdat, sidx});
    EXPECT_EQ(Patched(segment, false, kHlsTicksPerSecond),
              Cat({styp, freed, freed, moof, mdat, sidx}));
    // Applied to any part of the piece, the patches change only their own bytes.
    Bytes part(segment.begin() + 30, segment.begin() + 90);
    // styp takes 24 bytes and a sidx 52, so the types to change lie at 28..31 and 80..83. The
    // slice 30..89 cuts through the first of them, and just its last two bytes may be written.
    HlsApplyPatches(HlsMp4Patches(segment.data(), segment.size(), false, 0), 30, part.data(),
                    part.size());
    const Bytes whole = Patched(segment, false, 0);
    EXPECT_EQ(part, Bytes(whole.begin() + 30, whole.begin() + 90));
}

TEST(HlsMp4Fix, CutOrBrokenBoxesGiveNoPatchOutsideTheHead) {
    const Bytes init = Cat({Box("ftyp", Bytes(20, 1)), Box("moov", Mvhd(1, 1000, 0))});
    for (std::size_t cut = 0; cut < init.size(); ++cut) {
        for (const HlsBytePatch& patch : HlsMp4Patches(init.data(), cut, true, kHlsTicksPerSecond))
            EXPECT_LE(patch.offset + patch.bytes.size(), cut) << cut;
    }
    // Sizes that lie: smaller than a header, 64-bit ones past the head, zero.
    Bytes liar = Box("sidx", Bytes(8, 0));
    liar[3] = 3;
    EXPECT_TRUE(HlsMp4Patches(liar.data(), liar.size(), false, 0).empty());
    // A size of 1 announces a 64-bit size after the type. This one runs far past the data, yet the
    // type itself is within it, so one patch is still due.
    Bytes wide{0, 0, 0, 1, 's', 'i', 'd', 'x', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(HlsMp4Patches(wide.data(), wide.size(), false, 0).size(), 1u);
    Bytes zero = Box("moov", Bytes(8, 0));
    zero[3] = 0;
    EXPECT_TRUE(HlsMp4Patches(zero.data(), zero.size(), true, 0).empty());
}

}  // namespace
