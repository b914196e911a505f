// The check that the capture browser runs over picture1.bmp before the platform sees any of
// it. When an input passes, the layout must be the one its headers state, and every byte of
// it is read, so AddressSanitizer reports any part that lies outside the input.
#include "capture/BitmapFileCheck.h"
#include "tests/fuzz/FuzzTargets.h"
#include "tests/unit/capture/BitmapFileBuilder.h"

namespace {

volatile unsigned g_sink;

uint32_t U32At(const uint8_t* at) {
    return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

// The bytes of the rows that the header's width, height and bit count give.
uint64_t StatedRowBytes(const uint8_t* data) {
    const int64_t width = static_cast<int32_t>(U32At(data + 18));
    const int64_t height = static_cast<int32_t>(U32At(data + 22));
    const int64_t bitCount = data[28] | (data[29] << 8);
    const auto stride = static_cast<uint64_t>((width * bitCount + 31) / 32 * 4);
    return stride * static_cast<uint64_t>(height < 0 ? -height : height);
}

bool Run(const uint8_t* data, size_t size) {
    BitmapFileLayout layout{};
    if (CheckBitmapFile(data, size, layout) != BitmapFileProblem::None)
        return false;
    FUZZ_CHECK(layout.pixelBytes != 0);
    FUZZ_CHECK(static_cast<int32_t>(U32At(data + 18)) > 0);
    FUZZ_CHECK(layout.pixelBytes == StatedRowBytes(data));
    FUZZ_CHECK(layout.pixelOffset == U32At(data + 10));
    FUZZ_CHECK(layout.infoOffset == kBitmapFileHeaderSize &&
               layout.headerBytes >= U32At(data + 14));
    FUZZ_CHECK(layout.infoOffset + layout.headerBytes <= size);
    FUZZ_CHECK(layout.pixelOffset + layout.pixelBytes <= size);
    unsigned sum = 0;
    for (size_t i = 0; i < layout.headerBytes; ++i)
        sum += data[layout.infoOffset + i];
    for (size_t i = 0; i < layout.pixelBytes; ++i)
        sum += data[layout.pixelOffset + i];
    g_sink = sum;
    return true;
}

std::vector<FuzzSeed> Seeds() {
    return {
        BitmapFileBuilder(16, 12, 24).Bytes(),
        BitmapFileBuilder(5, -3, 32).Bytes(),
        BitmapFileBuilder(7, 4, 8).Colours(5).Bytes(),
        BitmapFileBuilder(9, 9, 4).Bytes(),
        BitmapFileBuilder(33, 2, 1).Bytes(),
        BitmapFileBuilder(3, 3, 16).Bitfields().Bytes(),
        BitmapFileBuilder(2, 2, 24).HeaderSize(124).Bytes(),
    };
}

}  // namespace

const FuzzTarget& BitmapFileTarget() {
    // bfSize, bfOffBits, then biSize to biClrUsed.
    static const FuzzTarget target{
        "bitmap_file", Run, Seeds, {2, 10, 14, 18, 22, 26, 28, 30, 34, 46, 50}, {}, 20240611};
    return target;
}
