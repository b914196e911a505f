// Putting decoded rows in place in the frame: turned as the picture's orientation tag says,
// and with transparent pixels over a neutral background. Platform-free, so that every
// orientation and the compositing are checked under the sanitizers on the host. (Wine's
// Imaging Component flips rows top to bottom but neither rotates nor mirrors them.)
//
// Orientation tags are those of Exif and TIFF: 1 upright, 2 mirrored left to right, 3 turned
// half round, 4 mirrored top to bottom, 5 mirrored across the top-left to bottom-right
// diagonal, 6 to be turned a quarter clockwise, 7 mirrored across the other diagonal, 8 to be
// turned a quarter anticlockwise. Any other value is taken as 1.
#pragma once

#include <cstddef>
#include <cstdint>

// The shown size of a stored width x height picture: the sides change places for 5 to 8.
void ShownSize(uint16_t orientation, uint32_t width, uint32_t height, uint32_t* shownWidth,
               uint32_t* shownHeight);

// Where the stored pixel (x, y) (from the top-left corner) of a width x height picture shows.
void ShownPlace(uint16_t orientation, uint32_t width, uint32_t height, uint32_t x, uint32_t y,
                uint32_t* shownX, uint32_t* shownY);

// The background under transparent pixels: a checkerboard of kCheckerSide-pixel squares,
// light grey (kCheckerLight) in the shown picture's top-left corner, mid grey (kCheckerDark)
// beside it, as picture viewers show transparency.
constexpr uint32_t kCheckerSide = 16;
constexpr uint8_t kCheckerLight = 0xC0;
constexpr uint8_t kCheckerDark = 0x80;
uint8_t BackgroundGrey(uint32_t shownX, uint32_t shownY);

// A pixel of straight (not premultiplied) alpha, B G R A, over the background at the shown
// place, as B G R: colour * alpha + grey * (255 - alpha), divided by 255, rounded.
void OverBackground(const uint8_t* bgra, uint32_t shownX, uint32_t shownY, uint8_t* bgr);

// Places stored rows firstRow .. firstRow + rowCount - 1 of a width x height picture into
// frame, the shown picture as a 24-bit bottom-up frame of FrameStride(shownWidth, 24) *
// shownHeight bytes (frameBytes given). The rows are top-down, rowStride bytes apart, of
// bytesPerPixel 3 (B G R) or 4 (B G R A, put over the background). Each shown row's padding is
// zeroed when it is written whole (tags 1 to 4) or with stored row 0 (5 to 8). False, with
// nothing written, for a frame too small, rows outside the picture, a stride shorter than a
// row, or another pixel size.
bool PlaceStoredRows(const uint8_t* rows, size_t rowStride, int bytesPerPixel, uint32_t width,
                     uint32_t height, uint32_t firstRow, uint32_t rowCount, uint16_t orientation,
                     uint8_t* frame, size_t frameBytes);
