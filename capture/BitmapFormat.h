// The bitmap file layout that screenshots are written in and the capture browser reads: a
// 14-byte file header, a BITMAPINFOHEADER, then the pixel rows. Plain bytes, little-endian,
// with no platform types, so the host tests and the fuzzer run it directly.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kBitmapFileHeaderSize = 14;
constexpr size_t kBitmapInfoHeaderSize = 40;
constexpr size_t kBitmapHeadersSize = kBitmapFileHeaderSize + kBitmapInfoHeaderSize;

// biCompression values.
constexpr uint32_t kBitmapRgb = 0;
constexpr uint32_t kBitmapBitfields = 3;

// The fields of an info header that the format rules look at.
struct BitmapInfo {
    uint32_t size;  // biSize
    int32_t width;
    int32_t height;  // negative: top-down rows
    uint16_t bitCount;
    uint32_t compression;
    uint32_t sizeImage;
    uint32_t clrUsed;
};

// Reads the fields from the 40 bytes at info.
BitmapInfo ReadBitmapInfo(const unsigned char* info);

// Bytes of the rows of an uncompressed picture: the row stride times the number of rows; 0
// when the width, height or bit count give no picture (zero or negative width, zero height,
// or a row longer than 32-bit arithmetic holds).
uint64_t UncompressedPixelBytes(const BitmapInfo& info);

uint32_t ReadLE32(const unsigned char* at);
void WriteLE32(unsigned char* at, uint32_t value);
