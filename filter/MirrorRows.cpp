#include "filter/MirrorRows.h"

#include <cstdint>
#include <cstring>
#include <limits>

int RowStride(int width, unsigned short bitCount) {
    // The product is formed in 64 bits: in 32 it would overflow (undefined) for wide frames
    // at 32 bits per pixel. Anything that leaves the signed 32-bit range yields 0, which
    // callers treat as "no rows to process".
    const int64_t bits = static_cast<int64_t>(width) * bitCount + 31;
    if (bits > std::numeric_limits<int32_t>::max() || bits < std::numeric_limits<int32_t>::min())
        return 0;
    const int32_t rounded = static_cast<int32_t>(bits) & ~int32_t{31};
    return rounded / 8;
}

namespace {

// One row. x86 processors of the last decade move a few kilobytes fastest with "rep movsb"
// (fast string moves); under Wine the runtime's memcpy loses a tenth and more to it on video
// rows. Under AddressSanitizer the memcpy stays, so the checker sees every byte touched.
inline void CopyRow(unsigned char* to, const unsigned char* from, size_t bytes) {
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__)) && \
    !defined(__SANITIZE_ADDRESS__)
    asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(bytes) : : "memory");
#else
    std::memcpy(to, from, bytes);
#endif
}

void MirrorWholeRows(unsigned char* frame, size_t stride, int height) {
    // Walking the top rows downwards makes the source rows ascend: the lower half is read
    // in address order, as one copy of it would be, which the prefetchers keep up with
    // better than with a source that runs backwards.
    for (int i = height / 2 - 1; i >= 0; --i) {
        const size_t source = static_cast<size_t>(height - 1 - i) * stride;
        CopyRow(frame + static_cast<size_t>(i) * stride, frame + source, stride);
    }
}

}  // namespace

void MirrorRows(unsigned char* frame, int width, int height, unsigned short bitCount) {
    const int stride = RowStride(width, bitCount);
    if (stride <= 0 || height < 2)
        return;
    // No such frame fits in the address space; the row offsets would wrap (32-bit size_t).
    if (static_cast<size_t>(height) > SIZE_MAX / static_cast<size_t>(stride))
        return;
    MirrorWholeRows(frame, static_cast<size_t>(stride), height);
}

void MirrorRowsInBuffer(unsigned char* frame, size_t bufferSize, int width, int height,
                        unsigned short bitCount) {
    const int stride = RowStride(width, bitCount);
    if (frame == nullptr || stride <= 0 || height <= 0)
        return;
    // A short buffer is mirrored over the rows it holds rather than skipped: the picture
    // then keeps the same look over its visible part, and every source row lies inside.
    const size_t rowsThatFit = bufferSize / static_cast<size_t>(stride);
    const size_t rows =
        rowsThatFit < static_cast<size_t>(height) ? rowsThatFit : static_cast<size_t>(height);
    MirrorWholeRows(frame, static_cast<size_t>(stride), static_cast<int>(rows));
}
