// MirrorRows throughput against the fastest copy of the same bytes that this machine has: the
// better of the runtime's memcpy and a string move, each copying the frame's second half onto
// its first half in one call (the bytes MirrorRows reads and writes, with no row boundaries).
// Two working sets for every frame size: one frame, used again and again, so that it stays in
// the caches; and a ring of frames several times the last-level cache, walked in turn, so
// that each call finds its frame in main memory.
// The machine is shared, so the three run in short batches by turns, the order rotating, and
// each MirrorRows batch is set against the better copy batch of its turn: the ratio printed is
// the median of those turns, which a load that comes and goes shifts on all sides alike. The
// rates printed are each side's best batch.
#include "bench/filter/FastCopy.h"
#include "filter/MirrorRows.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr double kAim = 0.9;
constexpr int kTurns = 151;
constexpr size_t kBatchBytes = size_t{16} << 20;
// The ring is this many times the last-level cache, and at least kMinRingBytes.
constexpr size_t kCacheMultiple = 4;
constexpr size_t kMinRingBytes = size_t{64} << 20;

struct Frame {
    int width;
    int height;
    unsigned short bitCount;
};

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Frames laid end to end; each call works on the next one, round the ring.
class Ring {
public:
    Ring(size_t frameBytes, size_t frames) : m_frameBytes(frameBytes), m_frames(frames) {
        m_bytes.resize(frameBytes * frames);
        // Written once before timing, so that no batch pays for the pages' first touch.
        for (size_t i = 0; i < m_bytes.size(); ++i)
            m_bytes[i] = static_cast<unsigned char>(i * 131u);
    }
    unsigned char* Next() {
        unsigned char* frame = m_bytes.data() + m_next * m_frameBytes;
        m_next = (m_next + 1) % m_frames;
        return frame;
    }
    size_t Frames() const { return m_frames; }
    // Keeps the bytes observable, so that no loop over them can be dropped.
    unsigned char Sample() const { return m_bytes[m_bytes.size() / 3]; }

private:
    const size_t m_frameBytes;
    const size_t m_frames;
    size_t m_next = 0;
    std::vector<unsigned char> m_bytes;
};

template <typename Work>
double SecondsPerCall(Ring& ring, Work work, int calls) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < calls; ++i) {
        work(ring.Next());
        // The frame is memory the compiler must assume read: no call may be merged away.
        asm volatile("" ::: "memory");
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / calls;
}

void Report(const Frame& f, size_t frames, const char* workingSet) {
    const size_t stride = static_cast<size_t>(RowStride(f.width, f.bitCount));
    const size_t frameBytes = stride * static_cast<size_t>(f.height);
    const size_t copiedBytes = stride * static_cast<size_t>(f.height / 2);
    const size_t sourceOffset = frameBytes - copiedBytes;
    Ring ring(frameBytes, frames);

    auto mirror = [&](unsigned char* frame) { MirrorRows(frame, f.width, f.height, f.bitCount); };
    auto runtimeCopy = [&](unsigned char* frame) {
        RuntimeCopy(frame, frame + sourceOffset, copiedBytes);
    };
    auto stringMove = [&](unsigned char* frame) {
        StringMove(frame, frame + sourceOffset, copiedBytes);
    };

    const int calls = static_cast<int>(std::max<size_t>(4, kBatchBytes / copiedBytes));
    std::vector<double> ratios;
    double best[3] = {1e9, 1e9, 1e9};  // MirrorRows, memcpy, string move
    int stringMoveWins = 0;
    for (int turn = 0; turn < kTurns; ++turn) {
        double seconds[3];
        for (int k = 0; k < 3; ++k) {
            const int which = (turn + k) % 3;
            seconds[which] = which == 0   ? SecondsPerCall(ring, mirror, calls)
                             : which == 1 ? SecondsPerCall(ring, runtimeCopy, calls)
                                          : SecondsPerCall(ring, stringMove, calls);
        }
        const double copy = std::min(seconds[1], seconds[2]);
        stringMoveWins += seconds[2] < seconds[1];
        ratios.push_back(copy / seconds[0]);
        for (int k = 0; k < 3; ++k)
            best[k] = std::min(best[k], seconds[k]);
    }
    const double gb = static_cast<double>(copiedBytes) / 1e9;
    std::printf(
        "rows %dx%dx%u, %s: ratio %.3f (aim >= %.2f)  MirrorRows %.1f GB/s; copies of the same "
        "bytes: memcpy %.1f GB/s, string move %.1f GB/s (the faster in %d of %d turns)\n",
        f.width, f.height, static_cast<unsigned>(f.bitCount), workingSet, Median(ratios), kAim,
        gb / best[0], gb / best[1], gb / best[2], stringMoveWins, kTurns);
    volatile unsigned char sink = ring.Sample();
    (void)sink;
}

}  // namespace

int main() {
    const size_t cache = LastLevelCacheBytes();
    const size_t ringBytes = std::max(kMinRingBytes, kCacheMultiple * cache);
    const Frame frames[] = {{640, 480, 32}, {1280, 720, 24}, {1920, 1080, 24}};
    for (const Frame& f : frames) {
        const size_t frameBytes =
            static_cast<size_t>(RowStride(f.width, f.bitCount)) * static_cast<size_t>(f.height);
        const size_t ringFrames = (ringBytes + frameBytes - 1) / frameBytes;
        char ringName[96];
        std::snprintf(ringName, sizeof ringName, "%zu frames, %zu MiB (last-level cache %zu MiB)",
                      ringFrames, ringFrames * frameBytes >> 20, cache >> 20);
        Report(f, 1, "one frame in the caches");
        Report(f, ringFrames, ringName);
    }
    return 0;
}
