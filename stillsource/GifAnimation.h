// The animated GIF's timing and composition, platform-free: the frames' times from their
// delays and the loop count, and the canvas the frames are drawn onto with their offsets,
// transparency and disposal. The Imaging Component gives the fields (stillsource/
// AnimatedPicture.h); these rules put them together as web browsers do, which is what users
// know animations from:
// - a delay of 0 or 1 hundredth is 10 hundredths;
// - without a loop extension the animation plays once; a loop count of 0 plays it forever,
//   a count of N plays it N more times after the first;
// - the canvas starts transparent; disposal 2 makes the frame's area transparent again, 3
//   puts back what was under it, others keep it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int64_t kUnitsPerHundredth = 100000;  // in 100-ns units

// A frame's delay in 100-ns units.
int64_t FrameDelay(uint16_t hundredths);

// The loop count in a NETSCAPE2.0 (or ANIMEXTS1.0) application extension: application holds
// the extension's 11-byte identifier, data its data sub-blocks (each a size byte and that
// many bytes, the terminator optional), as the Imaging Component gives /appext/Application
// and /appext/Data. True with *count set when the looping sub-block (id 1) is there; no byte
// outside either buffer is read.
bool ReadLoopCount(const uint8_t* application, size_t applicationSize, const uint8_t* data,
                   size_t dataSize, uint16_t* count);

// How often the animation plays: 1 without the extension, 0 (forever) for a count of 0, else
// the count and one.
uint32_t PlaysFor(bool hasLoopCount, uint16_t count);

// The frames' times over the plays.
class AnimationTimeline {
public:
    // delays: each frame's, in 100-ns units (FrameDelay; one below 1 counts as 1); plays: 0
    // for forever. No delays at all count as one frame of 1 unit.
    AnimationTimeline(std::vector<int64_t> delays, uint32_t plays);

    size_t FrameCount() const { return m_starts.size() - 1; }
    int64_t PlayLength() const { return m_starts.back(); }
    bool Forever() const { return m_plays == 0; }
    // The media's length: all the plays, or one play for an animation that loops forever.
    int64_t Duration() const;

    // A frame as shown at a time: which, from when to when (stream positions, 100-ns units).
    struct Shown {
        size_t frame;
        int64_t start;
        int64_t stop;
    };
    // The frame shown at position (negative is 0). Past the end of a finite animation, its
    // last frame at the end, lasting 0. An animation that loops forever goes on at its
    // position in the play: position modulo PlayLength.
    Shown At(int64_t position) const;
    // The frame after shown; false at the end of a finite animation.
    bool Next(const Shown& shown, Shown* next) const;

private:
    std::vector<int64_t> m_starts;  // each frame's start in a play, then the play's length
    uint32_t m_plays;
};

// A frame's place on the canvas, as its image descriptor gives it.
struct GifFrameRect {
    uint32_t left, top, width, height;
};

// The canvas of the logical screen: 32-bit B G R A pixels, top-down, alpha 0 where nothing
// shows. Frames are drawn in order from the first; Draw applies the previous frame's disposal
// first.
class GifCanvas {
public:
    // False for a size outside PictureSizeAllowed or no memory.
    bool Reset(uint32_t width, uint32_t height);
    // Back to transparent, before the first frame.
    void Clear();
    // Draws a frame of rect.width x rect.height B G R A pixels (top-down rows, no padding):
    // pixels of alpha 0 leave the canvas as it is, others replace it. The part outside the
    // canvas is left out. disposal is what happens to the frame's area before the next one.
    void Draw(const uint8_t* pixels, const GifFrameRect& rect, uint8_t disposal);

    uint32_t Width() const { return m_width; }
    uint32_t Height() const { return m_height; }
    const uint8_t* Pixels() const { return m_pixels.data(); }

private:
    // The part of rect on the canvas; false when none.
    bool Clip(const GifFrameRect& rect, GifFrameRect* clipped) const;
    void Dispose();

    uint32_t m_width = 0;
    uint32_t m_height = 0;
    std::vector<uint8_t> m_pixels;
    std::vector<uint8_t> m_saved;  // under the last frame, for disposal 3
    GifFrameRect m_last = {};      // clipped
    bool m_hasLast = false;
    uint8_t m_lastDisposal = 0;
};

// A canvas (or any top-down B G R A picture) put over the background (stillsource/
// PictureOrientation.h) into a frame of bitsPerPixel 24 or 32, bottom-up or top-down. False,
// with nothing written, for a frame too small or another depth.
bool CanvasToFrame(const uint8_t* canvas, uint32_t width, uint32_t height, uint8_t* frame,
                   size_t frameBytes, int bitsPerPixel, bool bottomUp);
