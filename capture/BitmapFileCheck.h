// Checks a bitmap file read into memory before anything is made from it: every byte that a
// device-independent bitmap of the stated header, colour table, width, height and bit count
// takes must lie inside the bytes read. Platform-free; the fuzzer drives it directly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "capture/BitmapFormat.h"

// Larger files are not read at all.
constexpr uint64_t kMaxBitmapFileBytes = uint64_t{256} << 20;

enum class BitmapFileProblem {
    None,
    ShorterThanHeaders,  // fewer than 54 bytes
    InfoHeaderSize,      // biSize below 40 or past the end
    Dimensions,          // width not positive, height zero, or rows too long to count
    BitCount,            // not 1, 4, 8, 16, 24 or 32
    Compression,         // anything but uncompressed RGB (bit fields for 16 and 32 bits)
    ColourTable,         // more colours than the bit count has, or entries past the end
    PixelOffsetPastEnd,  // bfOffBits beyond the last byte
    PixelsPastEnd,       // the rows from bfOffBits run past the end
};

// Where the parts lie in a file that passed the check.
struct BitmapFileLayout {
    size_t infoOffset;   // the info header, always right after the file header
    size_t headerBytes;  // info header, masks and colour table, from infoOffset
    size_t pixelOffset;  // bfOffBits
    size_t pixelBytes;   // the rows that the dimensions give
};

BitmapFileProblem CheckBitmapFile(const unsigned char* data, size_t size, BitmapFileLayout& layout);

// A short English text for a diagnostic.
const char* DescribeBitmapFileProblem(BitmapFileProblem problem);
