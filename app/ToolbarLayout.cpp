#include "app/ToolbarLayout.h"

#include <algorithm>

namespace {

// The button images the resources hold, smallest first.
constexpr int kImageSizes[] = {16, 24, 32};
// The platform's default button at 96 dpi, around a 16-pixel image. Scaled, it holds the
// image of any DPI, as no image is larger than the scaled 16 pixels.
constexpr long kButtonWidth = 23;
constexpr long kButtonHeight = 22;
constexpr long kControlHeight = 20;

// Windows offers no DPI below 96; a smaller one (or none, 0) keeps the unscaled places, which
// the smallest images fit.
unsigned AtLeastBase(unsigned dpi) { return dpi < kBaseDpi ? kBaseDpi : dpi; }

ControlPlace Scaled(long x, long width, long height, unsigned dpi) {
    return ControlPlace{ScaleForDpi(x, dpi), 0, ScaleForDpi(width, dpi), height};
}

}  // namespace

long ScaleForDpi(long value, unsigned dpi) {
    const long long product = static_cast<long long>(value) * dpi;
    const long long half = kBaseDpi / 2;
    return static_cast<long>(product >= 0 ? (product + half) / kBaseDpi
                                          : (product - half) / kBaseDpi);
}

int ToolbarImageSize(unsigned dpi) {
    const long wanted = ScaleForDpi(16, AtLeastBase(dpi));
    int size = kImageSizes[0];
    for (int candidate : kImageSizes)
        if (candidate <= wanted)
            size = candidate;
    return size;
}

ToolbarLayout LayOutToolbar(unsigned dpi, long textHeight) {
    dpi = AtLeastBase(dpi);
    ToolbarLayout layout{};
    layout.imageSize = ToolbarImageSize(dpi);
    const long controlHeight = std::max(ScaleForDpi(kControlHeight, dpi), textHeight);
    layout.buttonWidth = ScaleForDpi(kButtonWidth, dpi);
    layout.buttonHeight = std::max(ScaleForDpi(kButtonHeight, dpi), controlHeight);
    layout.seekBar = Scaled(450, 150, ScaleForDpi(kControlHeight, dpi), dpi);
    layout.titleLabel = Scaled(200, 150, controlHeight, dpi);
    layout.timeLabel = Scaled(350, 60, controlHeight, dpi);
    layout.lengthLabel = Scaled(400, 60, controlHeight, dpi);
    return layout;
}
