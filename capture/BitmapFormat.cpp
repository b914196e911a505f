/*
 * Reads and writes header numbers byte by byte, so neither the host's byte order nor the buffer's
 * alignment matters; no length is checked here, so the caller must have the bytes ready.
 */
#include "capture/BitmapFormat.h"

#include "filter/MirrorRows.h"

namespace {

uint16_t ReadLE16(const unsigned char* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

}  // namespace

uint32_t ReadLE32(const unsigned char* at) {
    // Each byte is widened before its shift: a top byte of 128 or more, shifted by 24 as a plain
    // int, would reach the sign bit.
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

void WriteLE32(unsigned char* at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

BitmapInfo ReadBitmapInfo(const unsigned char* info) {
    BitmapInfo bi{};
    bi.size = ReadLE32(info);
    bi.width = static_cast<int32_t>(ReadLE32(info + 4));
    bi.height = static_cast<int32_t>(ReadLE32(info + 8));
    bi.bitCount = ReadLE16(info + 14);
    bi.compression = ReadLE32(info + 16);
    bi.sizeImage = ReadLE32(info + 20);
    bi.clrUsed = ReadLE32(info + 32);
    return bi;
}

uint64_t UncompressedPixelBytes(const BitmapInfo& info) {
    const int stride = RowStride(info.width, info.bitCount);
    if (stride <= 0 || info.height == 0)
        return 0;
    // In 64 bits: the magnitude of INT32_MIN does not fit in 32.
    const int64_t height = info.height;
    const uint64_t rows = static_cast<uint64_t>(height < 0 ? -height : height);
    // The product cannot wrap: a stride below 2^31 times at most 2^31 rows stays under 2^62.
    return static_cast<uint64_t>(stride) * rows;
}
