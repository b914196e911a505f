/*
 * Checks that the orientation is read from a JPEG's Exif segment and that unusable files are
 * refused without touching the result. The files are built from the inside out: Tiff lays out the
 * entries, Exif puts the identifier before them, Segment adds marker and length, and Jpeg joins
 * the segments between the signature and a short scan. The refusal cases then damage such a file
 * at offsets counted from this layout, so a change to a builder must be carried through to those
 * sums.
 */
#include "stillsource/ExifOrientation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint16_t v, bool little) {
    b.push_back(static_cast<uint8_t>(little ? v : v >> 8));
    b.push_back(static_cast<uint8_t>(little ? v >> 8 : v));
}

// The byte order applies to the halves as well as to the bytes within them: 8 becomes 08 00 00 00
// in little-endian and 00 00 00 08 in big-endian.
void Put32(Bytes& b, uint32_t v, bool little) {
    Put16(b, static_cast<uint16_t>(little ? v : v >> 16), little);
    Put16(b, static_cast<uint16_t>(little ? v >> 16 : v), little);
}

// One directory entry, 12 bytes once written: 2 + 2 + 4 + 4.
struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
};

// A TIFF structure with one IFD of the given entries; SHORT values left-justified.
Bytes Tiff(const std::vector<Entry>& entries, bool little) {
    Bytes b = little ? Bytes{'I', 'I'} : Bytes{'M', 'M'};
    Put16(b, 42, little);
    // The IFD starts at offset 8, straight after this header of 2 + 2 + 4 bytes.
    Put32(b, 8, little);
    Put16(b, static_cast<uint16_t>(entries.size()), little);
    for (const Entry& e : entries) {
        Put16(b, e.tag, little);
        Put16(b, e.type, little);
        Put32(b, e.count, little);
        // A SHORT occupies the first two bytes of the 4-byte value field. Written as 32 bits in
        // big-endian, a 6 would land in the last two and the first two would read as 0.
        if (e.type == 3) {
            Put16(b, static_cast<uint16_t>(e.value), little);
            Put16(b, 0, little);
        } else {
            Put32(b, e.value, little);
        }
    }
    // A next-IFD offset of zero ends the chain.
    Put32(b, 0, little);
    return b;
}

Bytes Segment(uint8_t marker, const Bytes& body) {
    Bytes b = {0xFF, marker};
    // The length counts its own two bytes but not the marker, so the body "hi" gives 4. It is
    // big-endian whatever order the TIFF inside uses.
    Put16(b, static_cast<uint16_t>(body.size() + 2), false);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes Exif(const Bytes& tiff) {
    Bytes body = {'E', 'x', 'i', 'f', 0, 0};
    body.insert(body.end(), tiff.begin(), tiff.end());
    return Segment(0xE1, body);
}

Bytes Jpeg(const std::vector<Bytes>& segments) {
    Bytes b = {0xFF, 0xD8};
    for (const Bytes& s : segments)
        b.insert(b.end(), s.begin(), s.end());
    // An empty scan header (its length is just 2), two bytes of scan data and the end marker.
    const Bytes scan = {0xFF, 0xDA, 0x00, 0x02, 0x12, 0x34, 0xFF, 0xD9};
    b.insert(b.end(), scan.begin(), scan.end());
    return b;
}

// A phone's IFD0: make and model (offsets), the orientation, the resolution.
std::vector<Entry> PhoneIfd(uint16_t orientation) {
    // The offsets 200, 210 and 230 point past the 74 bytes that Tiff makes of five entries, so the
    // orientation must be found without following them.
    return {{271, 2, 9, 200},
            {272, 2, 12, 210},
            {274, 3, 1, orientation},
            {282, 5, 1, 230},
            {296, 3, 1, 2}};
}

TEST(ReadJpegOrientation, FindsEachTagInEitherByteOrderAfterOtherSegments) {
    const Bytes jfif = Segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
    const Bytes comment = Segment(0xFE, {'h', 'i'});
    for (uint16_t tag = 1; tag <= 8; ++tag)
        for (const bool little : {true, false}) {
            const Bytes file = Jpeg({jfif, comment, Exif(Tiff(PhoneIfd(tag), little))});
            uint16_t orientation = 0;
            ASSERT_TRUE(ReadJpegOrientation(file.data(), file.size(), &orientation))
                << tag << (little ? " II" : " MM");
            EXPECT_EQ(orientation, tag) << (little ? "II" : "MM");
        }
}

struct Refused {
    const char* what;
    Bytes file;
};

TEST(ReadJpegOrientation, RefusesFilesWithoutAUsableTagAndLeavesTheResult) {
    const Bytes upright = Exif(Tiff(PhoneIfd(6), false));
    Bytes cut = Jpeg({upright});
    // The segment's length field still states 82 bytes (2 + 6 + 74), so the file now stops before
    // its segment does.
    cut.resize(2 + 4 + 6 + 8 + 2 + 2 * 12);  // ends inside the orientation entry
    Bytes noSignature = Jpeg({upright});
    noSignature[6] = 'e';
    Bytes badMagic = Jpeg({upright});
    // The low byte of the 42 is at index 3 because this TIFF is big-endian: 'M', 'M', 0, 42.
    badMagic[2 + 4 + 6 + 3] = 43;  // the TIFF header's 42
    // Orientations 0 and 9 lie just outside the accepted 1 to 8. The IFD offset 0xF0 is 240 in a
    // TIFF of 8 bytes, and a segment length of 1 cannot even cover the length field.
    const Refused cases[] = {
        {"no Exif segment", Jpeg({Segment(0xE0, {'J', 'F', 'I', 'F', 0})})},
        {"an APP1 that is not Exif", Jpeg({Segment(0xE1, {'h', 't', 't', 'p', ':', '/', '/'})})},
        {"no orientation tag", Jpeg({Exif(Tiff({{271, 2, 9, 200}, {296, 3, 1, 2}}, true))})},
        {"orientation 0", Jpeg({Exif(Tiff(PhoneIfd(0), true))})},
        {"orientation 9", Jpeg({Exif(Tiff(PhoneIfd(9), false))})},
        {"orientation as a LONG", Jpeg({Exif(Tiff({{274, 4, 1, 6}}, true))})},
        {"orientation with count 0", Jpeg({Exif(Tiff({{274, 3, 0, 6}}, true))})},
        {"cut inside the entry", cut},
        {"Exif without its two zero bytes", noSignature},
        {"TIFF magic not 42", badMagic},
        {"the IFD offset past the segment", Jpeg({Exif({'I', 'I', 42, 0, 0xF0, 0, 0, 0})})},
        {"the Exif segment after the scan", [&] {
             Bytes b = Jpeg({});
             // Inserting before the last two bytes puts a valid Exif segment between the scan data
             // and the end marker, so the search has to stop at the scan.
             b.insert(b.end() - 2, upright.begin(), upright.end());
             return b;
         }()},
        {"a segment longer than the file", Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xF0, 'E', 'x'}},
        {"a segment length below 2", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 0xFF, 0xE1}},
        {"no JPEG signature", Bytes{0x89, 'P', 'N', 'G', 0xFF, 0xE1, 0, 8}},
        {"nothing", Bytes{}},
    };
    for (const Refused& c : cases) {
        // 77 is no valid orientation, so a write by a refused call would show.
        uint16_t orientation = 77;
        EXPECT_FALSE(ReadJpegOrientation(c.file.data(), c.file.size(), &orientation)) << c.what;
        EXPECT_EQ(orientation, 77) << c.what;
    }
}

TEST(ReadJpegOrientation, SkipsFillBytesAndStandaloneMarkers) {
    // After the signature come two fill bytes before marker 0x01, then the restart marker 0xD3.
    // Neither marker has a length field; a reader that expected one would take the next marker's
    // bytes for it and jump past the Exif segment.
    Bytes file = {0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0x01, 0xFF, 0xD3};
    const Bytes exif = Exif(Tiff(PhoneIfd(3), true));
    file.insert(file.end(), exif.begin(), exif.end());
    uint16_t orientation = 0;
    ASSERT_TRUE(ReadJpegOrientation(file.data(), file.size(), &orientation));
    EXPECT_EQ(orientation, 3);
}

}  // namespace
