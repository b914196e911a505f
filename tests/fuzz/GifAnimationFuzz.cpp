// The animated GIF's rules over values from the file (stillsource/GifAnimation.h): the loop
// extension's bytes, frames of any place, size and disposal drawn on a canvas, and the
// timeline's answers for any position. The canvas is compared after every frame with a plain
// model of the rules (draw the opaque pixels of the part on the canvas; before the next
// frame, clear or restore the last one's part); the loop count must stand in the data after
// a size byte of 3 or more and the id 1; every frame the timeline gives must exist and hold
// the position. Buffers are exact-size, so AddressSanitizer reports any byte outside them.
#include "stillsource/GifAnimation.h"
#include "tests/fuzz/FuzzTargets.h"

namespace {

struct Model {
    uint32_t width, height;
    FuzzBytes pixels, saved;
    uint32_t left = 0, top = 0, right = 0, bottom = 0;  // the last frame's part
    uint8_t disposal = 0;

    void Draw(const FuzzBytes& frame, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h,
              uint8_t how) {
        for (uint32_t y = top; y < bottom; ++y)
            for (uint32_t x = left; x < right; ++x)
                for (int c = 0; c < 4; ++c) {
                    uint8_t& p = pixels[(y * width + x) * 4 + c];
                    if (disposal == 2)
                        p = 0;
                    else if (disposal == 3)
                        p = saved[(y * width + x) * 4 + c];
                }
        saved = pixels;
        left = x0 < width ? x0 : width;
        top = y0 < height ? y0 : height;
        right = x0 < width && w > 0 && h > 0 ? (w < width - x0 ? x0 + w : width) : left;
        bottom = y0 < height && w > 0 && h > 0 && left < right ? (h < height - y0 ? y0 + h : height)
                                                               : top;
        if (right == left)
            bottom = top;
        for (uint32_t y = top; y < bottom; ++y)
            for (uint32_t x = left; x < right; ++x) {
                const uint8_t* from = &frame[((y - y0) * w + (x - x0)) * 4];
                if (from[3] != 0)
                    for (int c = 0; c < 4; ++c)
                        pixels[(y * width + x) * 4 + c] = from[c];
            }
        disposal = how;
    }
};

bool Run(const uint8_t* data, size_t size) {
    FuzzReader in(data, size);
    const uint32_t width = in.U8() % 40;
    const uint32_t height = in.U8() % 40;
    const FuzzBytes application = in.Bytes(in.U8() % 16);
    const FuzzBytes loopData = in.Bytes(in.U8() % 16);
    uint16_t count = 0;
    if (ReadLoopCount(application.data(), application.size(), loopData.data(), loopData.size(),
                      &count)) {
        bool stands = false;
        for (size_t i = 0; i + 3 < loopData.size(); ++i)
            stands = stands || (loopData[i] >= 3 && loopData[i + 1] == 1 &&
                                (loopData[i + 2] | loopData[i + 3] << 8) == count);
        FUZZ_CHECK(application.size() == 11 && stands);
    }
    GifCanvas canvas;
    const bool made = canvas.Reset(width, height);
    FUZZ_CHECK(made == (width > 0 && height > 0));
    if (!made)
        return false;
    Model model{width, height, FuzzBytes(size_t{width} * height * 4, 0), {}};
    const unsigned frames = in.U8() % 6;
    std::vector<int64_t> delays;
    for (unsigned f = 0; f < frames; ++f) {
        const uint32_t x0 = in.U8() % 48;
        const uint32_t y0 = in.U8() % 48;
        const uint32_t w = in.U8() % 48;
        const uint32_t h = in.U8() % 48;
        const uint8_t how = in.U8() % 5;
        const uint8_t pattern = in.U8();
        FuzzBytes pixels(size_t{w} * h * 4);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>(i % 4 == 3 ? ((i / 4 + pattern) % 3 == 0 ? 0 : 255)
                                                        : i * 31 + pattern);
        canvas.Draw(pixels.empty() ? nullptr : pixels.data(), {x0, y0, w, h}, how);
        model.Draw(pixels, x0, y0, w, h, how);
        FUZZ_CHECK(FuzzBytes(canvas.Pixels(), canvas.Pixels() + model.pixels.size()) ==
                   model.pixels);
        delays.push_back(static_cast<int64_t>(in.U16()) - 100);
    }
    const AnimationTimeline timeline(delays, in.U8() % 3);
    for (int q = 0; q < 4; ++q) {
        const int64_t position = static_cast<int64_t>(in.U32() % 200000) - 1000;
        const AnimationTimeline::Shown shown = timeline.At(position);
        FUZZ_CHECK(shown.frame < timeline.FrameCount());
        FUZZ_CHECK(shown.start <= shown.stop);
        const int64_t at = position < 0 ? 0 : position;
        FUZZ_CHECK(timeline.Forever() || at >= timeline.Duration()
                       ? shown.start <= at || shown.start == timeline.Duration()
                       : shown.start <= at && at < shown.stop);
        AnimationTimeline::Shown next = {};
        if (timeline.Next(shown, &next))
            FUZZ_CHECK(next.start == shown.stop && next.frame < timeline.FrameCount() &&
                       next.stop > next.start);
    }
    return true;
}

FuzzBytes Seed(uint8_t w, uint8_t h, bool netscape, std::vector<FuzzBytes> frames) {
    FuzzBytes b = {w, h};
    const FuzzBytes app =
        netscape ? FuzzBytes{'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'} : FuzzBytes{};
    b.push_back(static_cast<uint8_t>(app.size()));
    b.insert(b.end(), app.begin(), app.end());
    const FuzzBytes data = {3, 1, 2, 0};
    b.push_back(4);
    b.insert(b.end(), data.begin(), data.end());
    b.push_back(static_cast<uint8_t>(frames.size()));
    for (const FuzzBytes& f : frames)
        b.insert(b.end(), f.begin(), f.end());
    b.insert(b.end(), {1, 7, 0, 0, 0, 0, 0x40, 0x42, 0x0F, 0});
    return b;
}

std::vector<FuzzSeed> Seeds() {
    // Frames: x, y, w, h, disposal, pattern, delay (16 bits).
    return {
        Seed(32, 24, true,
             {{0, 0, 32, 24, 1, 0, 0x32, 0},
              {16, 0, 16, 12, 2, 1, 0x28, 0},
              {0, 12, 16, 12, 3, 2, 0x3C, 0},
              {16, 12, 16, 12, 1, 5, 0x1E, 0}}),
        Seed(10, 10, false, {{5, 5, 20, 20, 3, 7, 0, 0}, {30, 2, 4, 4, 2, 1, 200, 0}}),
        Seed(1, 1, true, {{0, 0, 1, 1, 0, 0, 1, 0}}),
        Refused(Seed(0, 5, true, {})),
    };
}

}  // namespace

const FuzzTarget& GifAnimationTarget() {
    static const FuzzTarget target{"gif_animation", Run, Seeds, {0, 2, 16, 20}, {}, 20240618};
    return target;
}
