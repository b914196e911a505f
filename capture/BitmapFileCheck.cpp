#include "capture/BitmapFileCheck.h"

#include <algorithm>

namespace {

bool KnownBitCount(uint16_t bitCount) {
    switch (bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        return true;
    default:
        return false;
    }
}

// Compressed rows have no size that the dimensions bound, and a decoder would run to
// whatever the data says: only the uncompressed forms are drawn.
bool Uncompressed(const BitmapInfo& bi) {
    return bi.compression == kBitmapRgb ||
           (bi.compression == kBitmapBitfields && (bi.bitCount == 16 || bi.bitCount == 32));
}

// What the platform reads after the file header as the bitmap's description: the header as
// biSize states it (at least a BITMAPINFOHEADER with its three masks, for bit fields), then
// one 4-byte colour entry per colour in use, all 2^bits of them for up to 8 bits when
// biClrUsed is 0.
uint64_t DescriptionBytes(const BitmapInfo& bi) {
    const uint64_t masks = bi.compression == kBitmapBitfields ? 3 * 4 : 0;
    const uint64_t header = std::max<uint64_t>(bi.size, kBitmapInfoHeaderSize + masks);
    uint64_t colours = bi.clrUsed;
    if (colours == 0 && bi.bitCount <= 8)
        colours = uint64_t{1} << bi.bitCount;
    return header + colours * 4;
}

}  // namespace

BitmapFileProblem CheckBitmapFile(const unsigned char* data, size_t size,
                                  BitmapFileLayout& layout) {
    if (size < kBitmapHeadersSize)
        return BitmapFileProblem::ShorterThanHeaders;
    const uint64_t afterFileHeader = size - kBitmapFileHeaderSize;
    const BitmapInfo bi = ReadBitmapInfo(data + kBitmapFileHeaderSize);
    if (bi.size < kBitmapInfoHeaderSize || bi.size > afterFileHeader)
        return BitmapFileProblem::InfoHeaderSize;
    if (!KnownBitCount(bi.bitCount))
        return BitmapFileProblem::BitCount;
    if (!Uncompressed(bi))
        return BitmapFileProblem::Compression;
    const uint64_t pixelBytes = UncompressedPixelBytes(bi);
    if (pixelBytes == 0)
        return BitmapFileProblem::Dimensions;
    if (bi.bitCount <= 8 && bi.clrUsed > (1u << bi.bitCount))
        return BitmapFileProblem::ColourTable;
    const uint64_t description = DescriptionBytes(bi);
    if (description > afterFileHeader)
        return BitmapFileProblem::ColourTable;
    const uint64_t pixelOffset = ReadLE32(data + 10);
    if (pixelOffset >= size)
        return BitmapFileProblem::PixelOffsetPastEnd;
    if (pixelBytes > size - pixelOffset)
        return BitmapFileProblem::PixelsPastEnd;
    layout.infoOffset = kBitmapFileHeaderSize;
    layout.headerBytes = static_cast<size_t>(description);
    layout.pixelOffset = static_cast<size_t>(pixelOffset);
    layout.pixelBytes = static_cast<size_t>(pixelBytes);
    return BitmapFileProblem::None;
}

const char* DescribeBitmapFileProblem(BitmapFileProblem problem) {
    switch (problem) {
    case BitmapFileProblem::None:
        return "no problem";
    case BitmapFileProblem::ShorterThanHeaders:
        return "shorter than its two headers";
    case BitmapFileProblem::InfoHeaderSize:
        return "info header size below 40 bytes or past the end";
    case BitmapFileProblem::Dimensions:
        return "width, height or row length unusable";
    case BitmapFileProblem::BitCount:
        return "unknown bit count";
    case BitmapFileProblem::Compression:
        return "compressed or unknown row format";
    case BitmapFileProblem::ColourTable:
        return "colour table too large or past the end";
    case BitmapFileProblem::PixelOffsetPastEnd:
        return "pixel offset past the end";
    case BitmapFileProblem::PixelsPastEnd:
        return "pixel rows past the end";
    }
    return "unknown problem";
}
