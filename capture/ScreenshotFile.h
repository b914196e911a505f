// What a screenshot file holds: the grabber's info header and as many of the frame's bytes
// as the header asks for and the frame buffer has, behind a file header that states exactly
// that size. Platform-free.
#pragma once

#include <cstddef>
#include <cstdint>

#include "capture/BitmapFormat.h"

// The number of pixel bytes to write for the 40-byte info header and a frame buffer of
// bufferBytes: biSizeImage, or for an uncompressed RGB header whose biSizeImage is 0 the size
// its width, height and bit count give; never more than the buffer holds, nor more than a
// file size field can count.
uint32_t ScreenshotPixelBytes(const unsigned char* info, size_t bufferBytes);

// The 54 header bytes of a screenshot file with pixelBytes bytes of pixels: "BM", bfSize 54 +
// pixelBytes, bfOffBits 54, then the info header as it is, save biSizeImage, which is set to
// pixelBytes (and so stays unchanged whenever the frame held what the header stated).
void BuildScreenshotHeaders(const unsigned char* info, uint32_t pixelBytes,
                            unsigned char (&headers)[kBitmapHeadersSize]);

// Forms "<folder>picture<number>.bmp" into path (size wide characters with the terminator),
// the folder as it is, whatever characters it holds. False, with path empty, when it does not
// fit: a name cut short would name another file.
bool FormPicturePath(wchar_t* path, size_t size, const wchar_t* folder, int number);
