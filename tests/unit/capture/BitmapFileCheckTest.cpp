/*
 * Runs CheckBitmapFile over bitmap files built in memory. One test expects the exact layout of
 * well-formed files, the other a particular problem for each damaged one. Many of the damaged
 * files are a single good picture with one header field overwritten or its end cut off, so the
 * case shows which check answers.
 */
#include "capture/BitmapFileCheck.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/unit/capture/BitmapFileBuilder.h"

namespace {

using Problem = BitmapFileProblem;

TEST(BitmapFileCheck, WellFormedFilesGiveTheirLayout) {
    struct Case {
        const char* what;
        BitmapFileBuilder file;
        // The info header with any masks and colour table after it, without the 14-byte file
        // header: 40 + 1024 for a full 8-bit palette of 256 four-byte entries.
        size_t headerBytes;
        // Rows are padded to 4 bytes: 5 pixels of 24 bits take 15 bytes, stored as 16, and three
        // rows make 48. A negative height counts by its size.
        size_t pixelBytes;
    };
    const Case cases[] = {
        {"screenshot 320x240x24", BitmapFileBuilder(320, 240, 24), 40, 230400},
        {"padded rows", BitmapFileBuilder(5, 3, 24), 40, 48},
        {"top-down", BitmapFileBuilder(4, -2, 32), 40, 32},
        {"8 bits, full palette", BitmapFileBuilder(3, 3, 8), 40 + 1024, 12},
        {"4 bits, 3 colours", BitmapFileBuilder(9, 2, 4).Colours(3), 40 + 12, 16},
        {"1 bit", BitmapFileBuilder(33, 1, 1), 40 + 8, 8},
        {"16 bits, bit fields", BitmapFileBuilder(2, 2, 16).Bitfields(), 52, 8},
        {"V5 header", BitmapFileBuilder(2, 2, 24).HeaderSize(124), 124, 16},
    };
    for (const Case& c : cases) {
        const std::vector<unsigned char> bytes = c.file.Bytes();
        BitmapFileLayout layout{};
        ASSERT_EQ(CheckBitmapFile(bytes.data(), bytes.size(), layout), Problem::None) << c.what;
        EXPECT_EQ(layout.infoOffset, 14u) << c.what;
        EXPECT_EQ(layout.headerBytes, c.headerBytes) << c.what;
        EXPECT_EQ(layout.pixelOffset, c.file.PixelOffset()) << c.what;
        EXPECT_EQ(layout.pixelBytes, c.pixelBytes) << c.what;
    }
}

// Where a file has several faults, the expected problem also fixes which check comes first. The
// most negative height must count as 2^31 rows, although its negation does not fit 32 bits.
TEST(BitmapFileCheck, NothingOutsideTheBytesIsTrusted) {
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        Problem problem;
    };
    // Rows of 960 bytes, 230400 bytes of pixels and 230454 in all. A width of 321 needs rows of
    // 964, so the pixels no longer fit.
    const BitmapFileBuilder good(320, 240, 24);
    std::vector<unsigned char> truncated = good.Bytes();
    truncated.resize(truncated.size() - 1);
    std::vector<unsigned char> headersOnly = good.Bytes();
    // The file header's 14 bytes and the info header's 40. At this length the headers can be read,
    // but the pixel offset of 54 equals the file's size, which already counts as past the end.
    headersOnly.resize(54);
    std::vector<unsigned char> shortHeader = good.Bytes();
    shortHeader.resize(53);
    // Field offsets are from the start of the file: 10 bfOffBits, 14 biSize, 18 width, 22 height,
    // 28 bit count, 30 compression, 46 biClrUsed. A palette of 0x40000000 four-byte entries comes
    // to 2^32 bytes, which a 32-bit product would turn into 0.
    const Case cases[] = {
        {"empty", {}, Problem::ShorterThanHeaders},
        {"one byte", {'B'}, Problem::ShorterThanHeaders},
        {"one byte short of the headers", shortHeader, Problem::ShorterThanHeaders},
        {"headers only", headersOnly, Problem::PixelOffsetPastEnd},
        {"last row one byte short", truncated, Problem::PixelsPastEnd},
        {"bfOffBits past the end", good.With(10, 0x7FFFFFF0), Problem::PixelOffsetPastEnd},
        {"bfOffBits at the end", good.With(10, uint32_t(good.Bytes().size())),
         Problem::PixelOffsetPastEnd},
        {"bfOffBits a row too far", good.With(10, 54 + 960), Problem::PixelsPastEnd},
        {"biSize past the end", good.With(14, 0x7FFFFFFF), Problem::InfoHeaderSize},
        {"biSize of a core header", good.With(14, 12), Problem::InfoHeaderSize},
        {"huge width", good.With(18, 0x7FFFFFFF), Problem::Dimensions},
        {"width past the rows", good.With(18, 321), Problem::PixelsPastEnd},
        {"negative width", good.With(18, uint32_t(-320)), Problem::Dimensions},
        {"zero width", good.With(18, 0), Problem::Dimensions},
        {"zero height", good.With(22, 0), Problem::Dimensions},
        {"most negative height", good.With(22, 0x80000000u), Problem::PixelsPastEnd},
        {"huge height", good.With(22, 0x7FFFFFFF), Problem::PixelsPastEnd},
        {"bit count 0", good.With16(28, 0), Problem::BitCount},
        {"bit count 7", good.With16(28, 7), Problem::BitCount},
        {"RLE8", BitmapFileBuilder(4, 4, 8).Field(30, 1).Bytes(), Problem::Compression},
        {"JPEG", good.With(30, 4), Problem::Compression},
        {"bit fields on 24 bits", good.With(30, 3), Problem::Compression},
        {"bit fields without room for masks", BitmapFileBuilder(1, 1, 16).Field(30, 3).Bytes(),
         Problem::ColourTable},
        {"palette larger than 8 bits have", BitmapFileBuilder(2, 2, 8).Field(46, 257).Bytes(),
         Problem::ColourTable},
        {"palette past the end", BitmapFileBuilder(2, 2, 24).Field(46, 0x40000000).Bytes(),
         Problem::ColourTable},
        {"8 bits without a palette", BitmapFileBuilder(2, 2, 8).Colours(0).Bytes(),
         Problem::ColourTable},
    };
    for (const Case& c : cases) {
        BitmapFileLayout layout{};
        EXPECT_EQ(CheckBitmapFile(c.bytes.data(), c.bytes.size(), layout), c.problem) << c.what;
        // Each problem expected here needs a description of its own, not the fallback text.
        EXPECT_STRNE(DescribeBitmapFileProblem(c.problem), "unknown problem");
    }
}

}  // namespace
