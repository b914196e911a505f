/*
 * Puts stored picture rows where they are to be seen in a 24-bit bottom-up frame. An orientation
 * becomes a linear mapping from stored to shown coordinates, used both for single places and for
 * whole batches of rows. Pixels with alpha are blended over a checkerboard computed from the shown
 * coordinates, so the pattern neither turns with the picture nor breaks between batches. Nothing
 * is kept between calls, so a picture can be placed in several batches into the same frame.
 */
#include "stillsource/PictureOrientation.h"

#include <cstring>

#include "stillsource/PictureRows.h"

namespace {

// The orientations that swap width and height.
bool Turned(uint16_t orientation) { return orientation >= 5 && orientation <= 8; }

// The shown place of stored (x, y) is (x0 + x * xx + y * xy, y0 + x * yx + y * yy): each
// orientation as a start and four unit steps.
struct Placement {
    int64_t x0, xx, xy, y0, yx, yy;
};

// Orientation 6 on a 3 x 2 picture has w = 2 and h = 1: stored (0, 0) shows at (1, 0), the
// top-right corner, and stored (2, 1) at (1 - 1, 2) = (0, 2), the bottom-left of the 2 x 3 result.
// The fields are signed because steps can be -1.
Placement PlacementOf(uint16_t orientation, uint32_t width, uint32_t height) {
    const int64_t w = int64_t{width} - 1;
    const int64_t h = int64_t{height} - 1;
    switch (orientation) {
    case 2:
        return {w, -1, 0, 0, 0, 1};
    case 3:
        return {w, -1, 0, h, 0, -1};
    case 4:
        return {0, 1, 0, h, 0, -1};
    case 5:
        return {0, 0, 1, 0, 1, 0};
    case 6:
        return {h, 0, -1, 0, 1, 0};
    case 7:
        return {h, 0, -1, w, -1, 0};
    case 8:
        return {0, 0, 1, w, -1, 0};
    default:
        return {0, 1, 0, 0, 0, 1};
    }
}

uint8_t Blend(uint8_t colour, uint8_t grey, uint8_t alpha) {
    // Adding 127 rounds to the nearest value. Colour 200 at alpha 128 over grey 192 gives (25600 +
    // 24384 + 127) / 255 = 196; alpha 0 gives exactly the grey.
    return static_cast<uint8_t>((colour * alpha + grey * (255 - alpha) + 127) / 255);
}

}  // namespace

void ShownSize(uint16_t orientation, uint32_t width, uint32_t height, uint32_t* shownWidth,
               uint32_t* shownHeight) {
    *shownWidth = Turned(orientation) ? height : width;
    *shownHeight = Turned(orientation) ? width : height;
}

void ShownPlace(uint16_t orientation, uint32_t width, uint32_t height, uint32_t x, uint32_t y,
                uint32_t* shownX, uint32_t* shownY) {
    const Placement p = PlacementOf(orientation, width, height);
    *shownX = static_cast<uint32_t>(p.x0 + x * p.xx + y * p.xy);
    *shownY = static_cast<uint32_t>(p.y0 + x * p.yx + y * p.yy);
}

uint8_t BackgroundGrey(uint32_t shownX, uint32_t shownY) {
    // (15, 0) is in square 0 + 0 and light, (16, 0) in 1 + 0 and dark, (16, 16) in 1 + 1 and light
    // again.
    return ((shownX / kCheckerSide + shownY / kCheckerSide) % 2 == 0) ? kCheckerLight
                                                                      : kCheckerDark;
}

void OverBackground(const uint8_t* bgra, uint32_t shownX, uint32_t shownY, uint8_t* bgr) {
    const uint8_t alpha = bgra[3];
    // An opaque pixel needs no background, so the blend is skipped.
    if (alpha == 255) {
        std::memcpy(bgr, bgra, 3);
        return;
    }
    const uint8_t grey = BackgroundGrey(shownX, shownY);
    for (int c = 0; c < 3; ++c)
        bgr[c] = Blend(bgra[c], grey, alpha);
}

bool PlaceStoredRows(const uint8_t* rows, size_t rowStride, int bytesPerPixel, uint32_t width,
                     uint32_t height, uint32_t firstRow, uint32_t rowCount, uint16_t orientation,
                     uint8_t* frame, size_t frameBytes) {
    // firstRow is checked before height - firstRow is used, so that subtraction cannot wrap. No
    // rows at all is accepted.
    if ((bytesPerPixel != 3 && bytesPerPixel != 4) || width == 0 || height == 0 ||
        width > kMaxPictureSide || height > kMaxPictureSide || firstRow > height ||
        rowCount > height - firstRow || rowStride < size_t{width} * bytesPerPixel)
        return false;
    uint32_t shownWidth = 0;
    uint32_t shownHeight = 0;
    ShownSize(orientation, width, height, &shownWidth, &shownHeight);
    const size_t stride = FrameStride(shownWidth, 24);
    // The zero sides refused above make this division valid, and dividing avoids an overflowing
    // product.
    if (frameBytes / shownHeight < stride)
        return false;
    const size_t pixelBytes = size_t{shownWidth} * 3;
    const Placement p = PlacementOf(orientation, width, height);
    // Shown row y is frame row shownHeight - 1 - y: the frame is bottom-up.
    auto target = [&](uint32_t x, uint32_t y, uint32_t* sx, uint32_t* sy) {
        *sx = static_cast<uint32_t>(p.x0 + x * p.xx + y * p.xy);
        *sy = static_cast<uint32_t>(p.y0 + x * p.yx + y * p.yy);
        return frame + (shownHeight - 1 - *sy) * stride + size_t{*sx} * 3;
    };
    auto put = [&](const uint8_t* from, uint32_t x, uint32_t y) {
        uint32_t sx = 0;
        uint32_t sy = 0;
        uint8_t* to = target(x, y, &sx, &sy);
        if (bytesPerPixel == 4)
            OverBackground(from, sx, sy, to);
        else
            std::memcpy(to, from, 3);
    };
    if (!Turned(orientation)) {
        // A stored row is a shown row, in one direction or the other.
        for (uint32_t y = firstRow; y < firstRow + rowCount; ++y) {
            const uint8_t* row = rows + (y - firstRow) * rowStride;
            uint32_t sx = 0;
            uint32_t sy = 0;
            // Stored x = 0 is at the right end of a mirrored row, so its own shown x is taken off
            // again to reach the row's start.
            uint8_t* line = target(0, y, &sx, &sy) - size_t{sx} * 3;
            // Only rows without alpha that run left to right, as for 1 and 4, can be copied whole;
            // the rest go pixel by pixel.
            if (bytesPerPixel == 3 && p.xx == 1) {
                std::memcpy(line, row, pixelBytes);
            } else {
                for (uint32_t x = 0; x < width; ++x)
                    put(row + size_t{x} * bytesPerPixel, x, y);
            }
            // Five pixels take 15 bytes of a 16-byte row, leaving 1 to zero.
            std::memset(line + pixelBytes, 0, stride - pixelBytes);
        }
        return true;
    }
    // A stored column is a shown row: walked column by column, so that the writes into each
    // shown row run together.
    for (uint32_t x = 0; x < width; ++x)
        for (uint32_t y = firstRow; y < firstRow + rowCount; ++y)
            put(rows + (y - firstRow) * rowStride + size_t{x} * bytesPerPixel, x, y);
    // Here each batch fills only some columns of every shown row, so the padding is cleared once,
    // with the batch that holds stored row 0. Without that batch it stays unwritten.
    if (firstRow == 0)
        for (uint32_t y = 0; y < shownHeight; ++y)
            std::memset(frame + y * stride + pixelBytes, 0, stride - pixelBytes);
    return true;
}
