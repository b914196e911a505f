/*
 * Finds the bitmap header inside a raw format block and uses its width, height and bit depth to
 * mirror the frame. The length check in VideoInfoBitmapHeader comes first, and the field reads
 * rely on it.
 */
#include "filter/VideoInfoBlock.h"

#include <cstdint>

#include "filter/MirrorRows.h"

static_assert(kVideoInfoBitmapOffset + kVideoInfoBitmapBytes == kVideoInfoHeaderBytes,
              "bmiHeader ends the structure");

namespace {

int32_t ReadInt32(const unsigned char* at) {
    // Built byte by byte, so alignment and host byte order do not matter: 80 02 00 00 (hex) gives
    // 640.
    const uint32_t value = static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
                           (static_cast<uint32_t>(at[2]) << 16) |
                           (static_cast<uint32_t>(at[3]) << 24);
    return static_cast<int32_t>(value);
}

}  // namespace

const unsigned char* VideoInfoBitmapHeader(const unsigned char* block, size_t blockBytes) {
    if (block == nullptr || blockBytes < kVideoInfoHeaderBytes)
        return nullptr;
    return block + kVideoInfoBitmapOffset;
}

bool MirrorFrameOfFormat(const unsigned char* block, size_t blockBytes, unsigned char* frame,
                         size_t frameBytes) {
    const unsigned char* info = VideoInfoBitmapHeader(block, blockBytes);
    if (info == nullptr)
        return false;
    // biWidth, biHeight and biBitCount, little-endian.
    const int width = ReadInt32(info + 4);
    // Signed: a top-down frame's -480 stays negative, and MirrorRowsInBuffer then changes nothing.
    const int height = ReadInt32(info + 8);
    const auto bitCount = static_cast<unsigned short>(info[14] | (info[15] << 8));
    MirrorRowsInBuffer(frame, frameBytes, width, height, bitCount);
    // True means the block was readable, not that rows changed.
    return true;
}
