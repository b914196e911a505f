// MirrorRows throughput against memcpy of the same bytes (height/2 rows of one stride each)
// in one call, the bound of a one-way copy. For reading the gap, a third loop copies the same
// rows with one memcpy per row in straight order: what any row-wise copy costs in calls. All
// run interleaved in the same process; the best of several rounds is kept so that scheduling
// noise does not favour any side.
#include "filter/MirrorRows.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct Frame {
    int width;
    int height;
    unsigned short bitCount;
};

using Clock = std::chrono::steady_clock;

template <typename Work>
double SecondsPerCall(Work work, int calls)
{
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < calls; ++i) {
        work();
        // The frame is memory the compiler must assume read: no call may be merged away.
        asm volatile("" ::: "memory");
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / calls;
}

void Report(const Frame& f)
{
    const size_t stride = static_cast<size_t>(RowStride(f.width, f.bitCount));
    const size_t frameBytes = stride * static_cast<size_t>(f.height);
    const size_t copiedBytes = stride * static_cast<size_t>(f.height / 2);
    std::vector<unsigned char> frame(frameBytes);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<unsigned char>(i * 131u);

    unsigned char* data = frame.data();
    const size_t sourceOffset = frameBytes - copiedBytes;
    auto mirror = [&] { MirrorRows(data, f.width, f.height, f.bitCount); };
    // memcpy between the same two halves, so both sides touch the same cache lines.
    auto copy = [&] { std::memcpy(data, data + sourceOffset, copiedBytes); };
    auto copyRows = [&] {
        for (size_t row = 0; row < copiedBytes; row += stride)
            std::memcpy(data + row, data + sourceOffset + row, stride);
    };

    const int calls = static_cast<int>(std::max<size_t>(8, (size_t{256} << 20) / copiedBytes));
    double mirrorBest = 1e9, copyBest = 1e9, rowsBest = 1e9;
    for (int round = 0; round < 15; ++round) {
        mirrorBest = std::min(mirrorBest, SecondsPerCall(mirror, calls));
        copyBest = std::min(copyBest, SecondsPerCall(copy, calls));
        rowsBest = std::min(rowsBest, SecondsPerCall(copyRows, calls));
    }
    const double gb = static_cast<double>(copiedBytes) / 1e9;
    std::printf("MirrorRows %4dx%-4d x%-2u  %6.2f GB/s   memcpy %6.2f GB/s   ratio %.3f"
                "   (memcpy per row %6.2f GB/s)\n",
                f.width, f.height, static_cast<unsigned>(f.bitCount), gb / mirrorBest,
                gb / copyBest, copyBest / mirrorBest, gb / rowsBest);
    // Keeps the frame's bytes observable, so neither loop can be dropped.
    volatile unsigned char sink = frame[frameBytes / 3];
    (void)sink;
}

}  // namespace

int main()
{
    const Frame frames[] = {{640, 480, 32}, {1280, 720, 24}, {1920, 1080, 24}};
    for (const Frame& f : frames)
        Report(f);
    return 0;
}
