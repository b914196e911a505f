/*
 * Works out when each GIF frame shows and composes the frames into one picture. Raw delays and the
 * loop extension are turned into 100-ns units and a number of plays, from which the timeline
 * builds a table of running start times and answers lookups by position or step by step. The
 * canvas keeps state between draws: each draw first undoes the previous frame as that frame's
 * disposal asked, so frames must be drawn in order and the canvas cleared before starting over.
 * The finished canvas is then laid over the background into a 24- or 32-bit frame.
 */
#include "stillsource/GifAnimation.h"

#include <cstring>
#include <new>
#include <utility>

#include "stillsource/PictureOrientation.h"
#include "stillsource/PictureRows.h"

namespace {

constexpr uint8_t kDisposeToBackground = 2;
constexpr uint8_t kDisposeToPrevious = 3;

}  // namespace

// For example, 1 becomes 10 * 100000 = 1000000 units (0.1 s), while 2 stays 2 hundredths, 200000
// units.
int64_t FrameDelay(uint16_t hundredths) {
    return (hundredths < 2 ? 10 : int64_t{hundredths}) * kUnitsPerHundredth;
}

bool ReadLoopCount(const uint8_t* application, size_t applicationSize, const uint8_t* data,
                   size_t dataSize, uint16_t* count) {
    // The length test comes before the comparisons, so memcmp reads its 11 bytes only from an
    // identifier that has them.
    if (!application || !data || !count || applicationSize != 11 ||
        (std::memcmp(application, "NETSCAPE2.0", 11) != 0 &&
         std::memcmp(application, "ANIMEXTS1.0", 11) != 0))
        return false;
    size_t at = 0;
    while (at < dataSize) {
        const size_t size = data[at];
        // A size of 0 is the terminator. Since at is below dataSize, the subtraction cannot wrap,
        // and a block running past the end is refused before it is read.
        if (size == 0 || size > dataSize - at - 1)
            return false;
        const uint8_t* block = data + at + 1;
        // The count is little-endian: the bytes 3, 1, 5, 0 give size 3, id 1 and count 5, which
        // PlaysFor turns into 6 plays. Blocks with another id are stepped over.
        if (size >= 3 && block[0] == 1) {
            *count = static_cast<uint16_t>(block[1] | block[2] << 8);
            return true;
        }
        at += 1 + size;
    }
    return false;
}

uint32_t PlaysFor(bool hasLoopCount, uint16_t count) {
    if (!hasLoopCount)
        return 1;
    // Widened before adding, so that 65535 gives 65536 rather than wrapping to 0, which would mean
    // forever.
    return count == 0 ? 0 : uint32_t{count} + 1;
}

// Delays of 3, 0 and 5 give m_starts 0, 3, 4, 9: three frames and a play of 9 units. Starts
// strictly increase and the play is at least 1 long, so the modulo in At never divides by zero.
AnimationTimeline::AnimationTimeline(std::vector<int64_t> delays, uint32_t plays) : m_plays(plays) {
    // No frame, or one without time, would leave nothing to show or no time to show it in.
    if (delays.empty())
        delays.push_back(1);
    m_starts.reserve(delays.size() + 1);
    int64_t at = 0;
    for (const int64_t delay : delays) {
        m_starts.push_back(at);
        at += delay > 0 ? delay : 1;
    }
    m_starts.push_back(at);
}

int64_t AnimationTimeline::Duration() const {
    return Forever() ? PlayLength() : PlayLength() * m_plays;
}

// With starts 0, 3, 4, 9 and two plays, position 12 lies in the play starting at 9, 3 units in,
// and gives frame 1 from 12 to 13. A frame's stop belongs to the frame after it.
AnimationTimeline::Shown AnimationTimeline::At(int64_t position) const {
    const int64_t length = PlayLength();
    if (position < 0)
        position = 0;
    if (!Forever() && position >= Duration())
        return {FrameCount() - 1, Duration(), Duration()};
    const int64_t playStart = position - position % length;
    const int64_t within = position % length;
    size_t frame = 0;
    while (frame + 1 < FrameCount() && m_starts[frame + 1] <= within)
        ++frame;
    return {frame, playStart + m_starts[frame], playStart + m_starts[frame + 1]};
}

// Expects a Shown from this timeline's At or Next, because the play's start is recovered from it.
// Continuing that example, frame 1 from 12 to 13 has its play start at 12 - 3 = 9, so frame 2 runs
// from 13 to 18; there the duration is reached and the next call returns false.
bool AnimationTimeline::Next(const Shown& shown, Shown* next) const {
    if (!Forever() && shown.stop >= Duration())
        return false;
    if (shown.frame + 1 < FrameCount()) {
        const int64_t playStart = shown.start - m_starts[shown.frame];
        *next = {shown.frame + 1, shown.stop, playStart + m_starts[shown.frame + 2]};
    } else {
        *next = {0, shown.stop, shown.stop + m_starts[1]};
    }
    return true;
}

bool GifCanvas::Reset(uint32_t width, uint32_t height) {
    if (!PictureSizeAllowed(width, height))
        return false;
    // Filled apart from the members, so that a failed allocation leaves the old canvas and its
    // size as they were.
    std::vector<uint8_t> pixels;
    try {
        pixels.assign(size_t{width} * height * 4, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_pixels = std::move(pixels);
    m_width = width;
    m_height = height;
    Clear();
    return true;
}

void GifCanvas::Clear() {
    std::memset(m_pixels.data(), 0, m_pixels.size());
    // Without this the next Draw would dispose of a frame that is no longer on the canvas, and
    // could put old saved pixels back.
    m_hasLast = false;
}

bool GifCanvas::Clip(const GifFrameRect& rect, GifFrameRect* clipped) const {
    if (rect.left >= m_width || rect.top >= m_height || rect.width == 0 || rect.height == 0)
        return false;
    clipped->left = rect.left;
    clipped->top = rect.top;
    // Compared with the room left instead of adding left and width, which could overflow. On a
    // canvas 100 wide, a frame at 90 of width 20 is cut to 10.
    clipped->width = rect.width < m_width - rect.left ? rect.width : m_width - rect.left;
    clipped->height = rect.height < m_height - rect.top ? rect.height : m_height - rect.top;
    return true;
}

// Undoes the last drawn frame at most once. m_last is already clipped, so the rows lie within the
// canvas.
void GifCanvas::Dispose() {
    if (!m_hasLast)
        return;
    const GifFrameRect& r = m_last;
    const size_t rowBytes = size_t{r.width} * 4;
    for (uint32_t y = 0; y < r.height; ++y) {
        uint8_t* row = m_pixels.data() + ((size_t{r.top} + y) * m_width + r.left) * 4;
        if (m_lastDisposal == kDisposeToBackground)
            std::memset(row, 0, rowBytes);
        else if (m_lastDisposal == kDisposeToPrevious)
            std::memcpy(row, m_saved.data() + y * rowBytes, rowBytes);
    }
    m_hasLast = false;
}

void GifCanvas::Draw(const uint8_t* pixels, const GifFrameRect& rect, uint8_t disposal) {
    // Done before the new frame is checked, so even a frame that draws nothing ends the previous
    // one's display.
    Dispose();
    GifFrameRect clipped = {};
    if (m_pixels.empty() || !pixels || !Clip(rect, &clipped))
        return;
    const size_t rowBytes = size_t{clipped.width} * 4;
    // Saved after the disposal above and before drawing, so it holds exactly what this frame is
    // about to cover.
    if (disposal == kDisposeToPrevious) {
        m_saved.resize(rowBytes * clipped.height);
        for (uint32_t y = 0; y < clipped.height; ++y)
            std::memcpy(m_saved.data() + y * rowBytes,
                        m_pixels.data() + ((size_t{clipped.top} + y) * m_width + clipped.left) * 4,
                        rowBytes);
    }
    for (uint32_t y = 0; y < clipped.height; ++y) {
        // Steps by the unclipped width, since the source rows are whole. Clipping cuts only the
        // right and bottom, so the source's first pixel still lands at left, top.
        const uint8_t* from = pixels + size_t{y} * rect.width * 4;
        uint8_t* to = m_pixels.data() + ((size_t{clipped.top} + y) * m_width + clipped.left) * 4;
        for (uint32_t x = 0; x < clipped.width; ++x, from += 4, to += 4)
            if (from[3] != 0)
                std::memcpy(to, from, 4);
    }
    m_last = clipped;
    m_lastDisposal = disposal;
    m_hasLast = true;
}

bool CanvasToFrame(const uint8_t* canvas, uint32_t width, uint32_t height, uint8_t* frame,
                   size_t frameBytes, int bitsPerPixel, bool bottomUp) {
    if ((bitsPerPixel != 24 && bitsPerPixel != 32) || width > kMaxPictureSide)
        return false;
    const size_t stride = FrameStride(width, bitsPerPixel);
    // Dividing avoids a product that could overflow; a height of 0 is let through without dividing
    // and writes nothing.
    if (height != 0 && frameBytes / height < stride)
        return false;
    const size_t pixelBytes = static_cast<size_t>(bitsPerPixel / 8);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* from = canvas + size_t{y} * width * 4;
        uint8_t* row = frame + (bottomUp ? height - 1 - y : y) * stride;
        uint8_t* to = row;
        for (uint32_t x = 0; x < width; ++x, from += 4, to += pixelBytes) {
            // x and y count from the top-left whichever way the rows are stored, so the
            // checkerboard does not depend on bottomUp.
            OverBackground(from, x, y, to);
            if (pixelBytes == 4)
                to[3] = 0;
        }
        // Three 24-bit pixels take 9 bytes of a 12-byte row, so 3 are zeroed here; 32-bit rows
        // have no padding.
        std::memset(to, 0, stride - size_t{width} * pixelBytes);
    }
    return true;
}
