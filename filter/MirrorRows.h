// Row work of the mirror filter over a plain frame buffer: no platform types, so the host
// tests and benchmarks can run it directly.
#pragma once

#include <cstddef>

// Bytes per row of an RGB frame: the row's bit length rounded up to 32 bits, as the bitmap
// layout requires. Signed 32-bit arithmetic; a product that does not fit in 32 bits, or a
// negative width, gives a value the bounded form below refuses (0 or negative).
int RowStride(int width, unsigned short bitCount);

// Overwrites rows 0 .. height/2 - 1 (memory order) with rows height-1 .. height-height/2.
// The caller guarantees height × RowStride(width, bitCount) bytes at frame. A height below
// 2 (top-down frames have a negative one) leaves the frame as it is.
void MirrorRows(unsigned char* frame, int width, int height, unsigned short bitCount);

// The same over a buffer of bufferSize bytes: a frame that does not fit is treated as one
// of only the rows that fit, so no byte outside the buffer is read or written.
void MirrorRowsInBuffer(unsigned char* frame, size_t bufferSize, int width, int height,
                        unsigned short bitCount);
