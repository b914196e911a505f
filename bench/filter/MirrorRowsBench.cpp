// MirrorRows throughput against memcpy of the same bytes (height/2 rows of one stride each)
// in one call, the bound of a one-way copy. For reading a gap, a third loop copies the same
// rows with one memcpy per row in address order: what any row-wise copy costs in calls.
// The machine is shared, so the loops run in short batches side by side, and each batch of
// MirrorRows is set against the memcpy batch just before it: the ratio printed is the median
// of those pairs, which a load that comes and goes shifts on both sides alike. The rates
// printed are the best batches.
#include "filter/MirrorRows.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr double kAim = 0.9;
constexpr int kPairs = 201;
constexpr size_t kBatchBytes = size_t{16} << 20;

struct Frame {
    int width;
    int height;
    unsigned short bitCount;
};

using Clock = std::chrono::steady_clock;

template <typename Work>
double SecondsPerCall(Work work, int calls) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < calls; ++i) {
        work();
        // The frame is memory the compiler must assume read: no call may be merged away.
        asm volatile("" ::: "memory");
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / calls;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Report(const Frame& f) {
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

    const int calls = static_cast<int>(std::max<size_t>(4, kBatchBytes / copiedBytes));
    std::vector<double> ratios;
    double mirrorBest = 1e9, copyBest = 1e9, rowsBest = 1e9;
    for (int pair = 0; pair < kPairs; ++pair) {
        const double copied = SecondsPerCall(copy, calls);
        const double mirrored = SecondsPerCall(mirror, calls);
        const double rows = SecondsPerCall(copyRows, calls);
        ratios.push_back(copied / mirrored);
        copyBest = std::min(copyBest, copied);
        mirrorBest = std::min(mirrorBest, mirrored);
        rowsBest = std::min(rowsBest, rows);
    }
    const double gb = static_cast<double>(copiedBytes) / 1e9;
    std::printf(
        "rows %dx%dx%u: ratio %.3f (aim >= %.2f)  MirrorRows %.1f GB/s, memcpy %.1f GB/s"
        " (memcpy per row %.1f GB/s)\n",
        f.width, f.height, static_cast<unsigned>(f.bitCount), Median(ratios), kAim, gb / mirrorBest,
        gb / copyBest, gb / rowsBest);
    // Keeps the frame's bytes observable, so neither loop can be dropped.
    volatile unsigned char sink = frame[frameBytes / 3];
    (void)sink;
}

}  // namespace

int main() {
    const Frame frames[] = {{640, 480, 32}, {1280, 720, 24}, {1920, 1080, 24}};
    for (const Frame& f : frames)
        Report(f);
    return 0;
}
