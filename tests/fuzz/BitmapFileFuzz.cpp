// The check that the capture browser runs over picture1.bmp before the platform sees any of
// it. When an input passes, every byte of the layout it gives is read, so AddressSanitizer
// reports any part that lies outside the input.
#include "capture/BitmapFileCheck.h"
#include "tests/fuzz/FuzzTargets.h"
#include "tests/unit/capture/BitmapFileBuilder.h"

namespace {

volatile unsigned g_sink;

bool Run(const uint8_t* data, size_t size) {
    BitmapFileLayout layout{};
    if (CheckBitmapFile(data, size, layout) != BitmapFileProblem::None)
        return false;
    FUZZ_CHECK(layout.pixelBytes != 0);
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

std::vector<FuzzBytes> Seeds() {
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
