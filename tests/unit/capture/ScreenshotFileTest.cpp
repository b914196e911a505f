/*
 * Checks how a screenshot's pixel bytes are counted, how its 54 header bytes are built and how its
 * numbered path is formed. The header tests share one path: Rgb makes an info header,
 * ScreenshotPixelBytes settles how many pixel bytes to write, and Build passes that count on to
 * BuildScreenshotHeaders. The count has to come first because both the file size and biSizeImage
 * are expected to repeat it. The path tests stand apart and work on a 260-character buffer.
 */
#include "capture/ScreenshotFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// A 40-byte info header as the grabber hands it over.
struct InfoHeader {
    // The fields are handed over as raw memory, so their order and widths are the format. The ones
    // without a default hold garbage until Rgb sets them.
    uint32_t size = 40;
    int32_t width;
    int32_t height;
    uint16_t planes = 1;
    uint16_t bitCount;
    uint32_t compression = kBitmapRgb;
    uint32_t sizeImage;
    int32_t xPelsPerMeter = 2835;
    int32_t yPelsPerMeter = 2835;
    uint32_t clrUsed = 0;
    uint32_t clrImportant = 0;

    // The pointer aims into this object, so it is good only while the header lives.
    const unsigned char* Bytes() const { return reinterpret_cast<const unsigned char*>(this); }
};
// The two 16-bit fields share one 4-byte slot, so no padding arises; the byte offsets compared
// below depend on that.
static_assert(sizeof(InfoHeader) == 40, "packed like BITMAPINFOHEADER");

InfoHeader Rgb(int32_t width, int32_t height, uint16_t bitCount, uint32_t sizeImage) {
    InfoHeader h;
    h.width = width;
    h.height = height;
    h.bitCount = bitCount;
    h.sizeImage = sizeImage;
    return h;
}

struct Headers {
    unsigned char bytes[kBitmapHeadersSize];
    uint32_t Field32(size_t offset) const { return ReadLE32(bytes + offset); }
};

Headers Build(const InfoHeader& info, uint32_t pixelBytes) {
    Headers h;
    BuildScreenshotHeaders(info.Bytes(), pixelBytes, h.bytes);
    return h;
}

TEST(ScreenshotFile, FullFrameKeepsTheGrabbersHeaderAndStatesTheFileSize) {
    // A row is 320 * 3 = 960 bytes, already a multiple of 4, and 240 rows make 230400; the 54
    // header bytes bring the file to 230454.
    const InfoHeader info = Rgb(320, 240, 24, 230400);
    const uint32_t pixels = ScreenshotPixelBytes(info.Bytes(), 230400);
    ASSERT_EQ(pixels, 230400u);
    const Headers h = Build(info, pixels);
    EXPECT_EQ(h.bytes[0], 'B');
    EXPECT_EQ(h.bytes[1], 'M');
    EXPECT_EQ(h.Field32(2), 230454u);  // bfSize: the whole file
    EXPECT_EQ(h.Field32(6), 0u);       // both reserved words
    EXPECT_EQ(h.Field32(10), 54u);     // bfOffBits
    EXPECT_EQ(std::memcmp(h.bytes + 14, info.Bytes(), 40), 0) << "info header changed";
    EXPECT_EQ(kBitmapHeadersSize + pixels, 230454u);
}

TEST(ScreenshotFile, TopDownAndOddHeadersStayByteForByte) {
    // A stated size that is not the rows' (3 rows of 24 bytes): written as stated.
    InfoHeader info = Rgb(7, -3, 24, 63);
    info.clrUsed = 9;
    info.xPelsPerMeter = -1;
    // The buffer's 1000 bytes exceed the stated 63, so the count stays 63 and biSizeImage is
    // rewritten with the value it had. That is why all 40 bytes can be compared here.
    const Headers h = Build(info, ScreenshotPixelBytes(info.Bytes(), 1000));
    EXPECT_EQ(std::memcmp(h.bytes + 14, info.Bytes(), 40), 0);
    EXPECT_EQ(h.Field32(10), 54u) << "no colour table, whatever biClrUsed says";
}

struct SizeCase {
    const char* what;
    InfoHeader info;
    size_t buffer;
    uint32_t written;
};

// What is written must exist in the buffer, and both size fields must say what was written.
TEST(ScreenshotFile, PixelBytesAreWhatTheHeaderAsksAndTheBufferHas) {
    InfoHeader compressedZero = Rgb(320, 240, 24, 0);
    compressedZero.compression = 1;  // RLE8: no size can be worked out
    // The 4 x 4 pixels at 32 bits would fill the 64-byte buffer exactly, yet 0 is expected: a
    // missing size is worked out for kBitmapRgb alone.
    InfoHeader bitfields = Rgb(4, 4, 32, 0);
    bitfields.compression = kBitmapBitfields;
    // With a zero size, rows are padded to 4 bytes: 5 pixels at 24 bits take 15, stored as 16, and
    // 3 rows give 48. The most negative height means 2^31 rows of 4 bytes, which overflows 32 bits
    // but is still cut to the 4096 in the buffer. A row of INT32_MAX pixels at 32 bits is itself
    // too long and gives 0 instead.
    const SizeCase cases[] = {
        {"buffer larger than stated", Rgb(320, 240, 24, 230400), 240000, 230400},
        {"buffer shorter than stated", Rgb(320, 240, 24, 230400), 100000, 100000},
        {"empty buffer", Rgb(320, 240, 24, 230400), 0, 0},
        {"zero size, RGB: from the dimensions", Rgb(320, 240, 24, 0), 230400, 230400},
        {"zero size, padded rows", Rgb(5, 3, 24, 0), 100, 48},
        {"zero size, top-down", Rgb(320, -240, 24, 0), 230400, 230400},
        {"zero size, bounded by the buffer", Rgb(320, 240, 24, 0), 1000, 1000},
        {"zero size, no width", Rgb(0, 240, 24, 0), 1000, 0},
        {"zero size, negative width", Rgb(-320, 240, 24, 0), 1000, 0},
        {"zero size, most negative height", Rgb(1, INT32_MIN, 8, 0), 4096, 4096},
        {"zero size, rows too long to count", Rgb(INT32_MAX, 2, 32, 0), 4096, 0},
        {"zero size, compressed", compressedZero, 230400, 0},
        {"zero size, bit fields", bitfields, 64, 0},
    };
    for (const SizeCase& c : cases) {
        const uint32_t written = ScreenshotPixelBytes(c.info.Bytes(), c.buffer);
        EXPECT_EQ(written, c.written) << c.what;
        const Headers h = Build(c.info, written);
        EXPECT_EQ(h.Field32(2), 54 + written) << c.what << ": bfSize";
        EXPECT_EQ(h.Field32(14 + 20), written) << c.what << ": biSizeImage";
        // The first 20 bytes precede biSizeImage and the last 16 follow it, so nothing but that
        // field may differ from the grabber's header.
        EXPECT_EQ(std::memcmp(h.bytes + 14, c.info.Bytes(), 20), 0) << c.what;
        EXPECT_EQ(std::memcmp(h.bytes + 38, c.info.Bytes() + 24, 16), 0) << c.what;
    }
}

TEST(ScreenshotFile, SizeFieldCannotWrap) {
    // The stated size plus 54 would wrap past 32 bits. The count is therefore held to UINT32_MAX -
    // 54, which makes bfSize come out as exactly UINT32_MAX. SIZE_MAX is just a number here; no
    // such buffer exists.
    const InfoHeader info = Rgb(65536, 65536, 32, UINT32_MAX);
    const uint32_t written = ScreenshotPixelBytes(info.Bytes(), SIZE_MAX);
    EXPECT_EQ(written, UINT32_MAX - 54);
    EXPECT_EQ(Build(info, written).Field32(2), UINT32_MAX);
}

TEST(PicturePath, FolderThenNumberedName) {
    wchar_t path[260];
    ASSERT_TRUE(FormPicturePath(path, 260, L"C:\\My Pictures\\", 7));
    EXPECT_STREQ(path, L"C:\\My Pictures\\picture7.bmp");
    ASSERT_TRUE(FormPicturePath(path, 260, L"", 2147483647));
    EXPECT_STREQ(path, L"picture2147483647.bmp");
    // A folder of any letters is taken as it is.
    ASSERT_TRUE(
        FormPicturePath(path, 260, L"Z:\\\u0444\u043e\u0442\u043e \uc0ac\uc9c4 \u76f8\u7247\\", 3));
    EXPECT_STREQ(path, L"Z:\\\u0444\u043e\u0442\u043e \uc0ac\uc9c4 \u76f8\u7247\\picture3.bmp");
}

TEST(PicturePath, NameThatDoesNotFitGivesNoPath) {
    wchar_t path[260];
    // "picture1.bmp" is 12 characters: with the terminator, 247 folder characters fit.
    const std::wstring fits(247, L'\uc0ac');
    ASSERT_TRUE(FormPicturePath(path, 260, fits.c_str(), 1));
    EXPECT_EQ(std::wcslen(path), 259u);
    // One character too many, a folder that fills the buffer without any name, and a folder longer
    // than the buffer itself.
    for (const std::wstring& folder :
         {std::wstring(248, L'f'), std::wstring(259, L'f'), std::wstring(400, L'f')}) {
        // The filler makes sure that an empty string afterwards was written by the call and not
        // left from before.
        std::wmemset(path, L'x', 260);
        EXPECT_FALSE(FormPicturePath(path, 260, folder.c_str(), 1)) << folder.size();
        EXPECT_STREQ(path, L"") << folder.size();
    }
    // The next number has one digit more.
    EXPECT_FALSE(FormPicturePath(path, 260, fits.c_str(), 10));
}

}  // namespace
