// The toolbar strip and the icons: sizes, colour depth, and that the eight button images are
// the right symbols in the right order.
#include <cstdint>
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/win/res/Handles.h"
#include "tests/win/res/PlayerModule.h"

namespace {

constexpr int kCell = 16;
constexpr int kCells = 8;
constexpr uint32_t kBlack = 0x000000, kRed = 0xFF0000;

// Pixels as 0xRRGGBB, top row first, as the platform decodes the bitmap.
std::vector<uint32_t> ToolbarPixels() {
    BitmapHolder bitmap(static_cast<HBITMAP>(LoadImageW(
        PlayerModule(), MAKEINTRESOURCEW(IDB_TOOLBAR), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
    if (!bitmap) {
        ADD_FAILURE() << "LoadImageW: error " << GetLastError();
        return {};
    }
    DcHolder dc(CreateCompatibleDC(nullptr));
    if (!dc) {
        ADD_FAILURE() << "CreateCompatibleDC failed";
        return {};
    }
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kCell * kCells;
    info.bmiHeader.biHeight = -kCell;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> pixels(kCell * kCells * kCell);
    const int rows =
        GetDIBits(dc.get(), bitmap.get(), 0, kCell, pixels.data(), &info, DIB_RGB_COLORS);
    if (rows != kCell) {
        ADD_FAILURE() << "GetDIBits failed";
        return {};
    }
    for (uint32_t& pixel : pixels)
        pixel &= 0xFFFFFF;
    return pixels;
}

TEST(ToolbarBitmap, IsAStripOf16ColourImages) {
    const auto* header = static_cast<const BITMAPINFOHEADER*>(
        ResourceBytes(MAKEINTRESOURCEA(IDB_TOOLBAR), RT_BITMAP));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->biWidth, kCell * kCells);
    EXPECT_EQ(header->biHeight, kCell);
    EXPECT_EQ(header->biBitCount, 4);
    EXPECT_EQ(header->biCompression, DWORD(BI_RGB));
}

// Two rows of each symbol ('#' red, '.' black, 'o' light): the top row marks its bars and
// triangle bases, the middle row its gaps and apexes.
struct Button {
    const char* name;
    const char* topRow;
    const char* middleRow;
};

const Button kButtons[kCells] = {
    {"previous", "..##....#....#..", "..############.."},
    {"rewind", ".......#.....#..", "...#####.#####.."},
    {"play", "....#...........", "....########...."},
    {"pause", "...####..####...", "...####..####..."},
    {"stop", "...##########...", "...##########..."},
    {"fast forward", "..#.....#.......", "..#####.#####..."},
    {"next", "..#....#....##..", "..############.."},
    {"screenshot", "....########....", "..###oooooo###.."},
};
constexpr int kTopRow = 3, kMiddleRow = 8;

bool IsLight(uint32_t pixel) {
    return (pixel >> 16 & 0xFF) >= 0xC0 && (pixel >> 8 & 0xFF) >= 0xC0 && (pixel & 0xFF) >= 0xC0;
}

TEST(ToolbarBitmap, ShowsTheButtonSymbolsInOrder) {
    const std::vector<uint32_t> pixels = ToolbarPixels();
    ASSERT_FALSE(pixels.empty());
    auto at = [&](int cell, int x, int y) { return pixels[y * kCell * kCells + cell * kCell + x]; };
    auto row = [&](int cell, int y) {
        std::string text;
        for (int x = 0; x < kCell; ++x) {
            const uint32_t pixel = at(cell, x, y);
            text += pixel == kRed ? '#' : pixel == kBlack ? '.' : IsLight(pixel) ? 'o' : '?';
        }
        return text;
    };

    for (int cell = 0; cell < kCells; ++cell) {
        const Button& button = kButtons[cell];
        SCOPED_TRACE(button.name);
        EXPECT_EQ(row(cell, kTopRow), button.topRow);
        EXPECT_EQ(row(cell, kMiddleRow), button.middleRow);
        // Red on black everywhere; only the screenshot symbol has a light centre.
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x) {
                const uint32_t pixel = at(cell, x, y);
                if (pixel != kRed && pixel != kBlack) {
                    EXPECT_TRUE(cell == kCells - 1 && IsLight(pixel)) << "at " << x << "," << y;
                }
            }
    }
}

struct IconGroup {
    int resource;
    std::vector<int> sizes;
};

// Each size of each group is a 16-colour image that the platform can turn into an icon.
TEST(Icons, HoldTheirSizesIn16Colours) {
    const IconGroup groups[] = {{IDI_MARVOLET, {32, 16}}, {IDI_SMALL, {16}}};
    for (const IconGroup& group : groups) {
        SCOPED_TRACE(group.resource);
        const auto* directory = static_cast<const BYTE*>(
            ResourceBytes(MAKEINTRESOURCEA(group.resource), RT_GROUP_ICON));
        ASSERT_TRUE(directory);
        // An icon directory opens with three words: reserved, type, number of images.
        const WORD count = reinterpret_cast<const WORD*>(directory)[2];
        EXPECT_EQ(count, group.sizes.size());

        for (int size : group.sizes) {
            SCOPED_TRACE(size);
            const int id = LookupIconIdFromDirectoryEx(const_cast<BYTE*>(directory), TRUE, size,
                                                       size, LR_DEFAULTCOLOR);
            ASSERT_NE(id, 0) << "error " << GetLastError();
            DWORD bytes = 0;
            const auto* image = static_cast<const BITMAPINFOHEADER*>(
                ResourceBytes(MAKEINTRESOURCEA(id), RT_ICON, &bytes));
            ASSERT_TRUE(image);
            EXPECT_EQ(image->biWidth, size);
            EXPECT_EQ(image->biHeight, 2 * size);  // colour rows and mask rows
            EXPECT_EQ(image->biBitCount, 4);

            IconHolder icon(CreateIconFromResourceEx(
                reinterpret_cast<BYTE*>(const_cast<BITMAPINFOHEADER*>(image)), bytes, TRUE,
                0x00030000, size, size, LR_DEFAULTCOLOR));
            EXPECT_TRUE(icon) << "error " << GetLastError();
        }
    }
}

}  // namespace
