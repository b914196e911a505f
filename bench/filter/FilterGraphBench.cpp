// What the mirror filter costs in a real graph, against the two costs it sits between: the
// decoder's processor time per frame (the whole graph without the filter, all its threads,
// run from the clip's start to its end with no clock) and one copy of the bytes the filter
// moves: the frame's lower half onto its upper half in the frame itself, in one call (the
// better of memcpy and a string move, timed on the streaming thread on frames just as the
// decoder left them). The filter's own time per frame is taken on the same thread the same
// way: from the kit's Receive to the end of Transform. A decode-bound graph's frame rate
// would hide such a cost; these times do not. Each round builds a fresh pair of graphs and
// runs them one after the other, the order alternating. Also prints the filter's and the
// kit's allocations per frame on the in-place path.
// usage: filter_graph_bench <clip path> [rounds]
#include "bench/filter/BenchGraph.h"
#include "bench/filter/TaskAllocationCount.h"
#include "kit/Unknown.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr DWORD kRunTimeoutMs = 120000;
// Against one block copy of the same bytes, the filter pays only for its rows and the kit's
// handling of the sample.
constexpr double kCopyAim = 1.1;
// A cost the user would not notice beside the decoding.
constexpr double kDecoderAim = 0.05;

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Mean(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values)
        sum += v;
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

double PerFrame(uint64_t count, long frames) {
    return static_cast<double>(count) / static_cast<double>(frames);
}

void Add(const StreamTotals& round, StreamTotals& sum) {
    sum.framesIn += round.framesIn;
    sum.frames += round.frames;
    sum.sameSample += round.sameSample;
    sum.buffers = std::max(sum.buffers, round.buffers);
    sum.allocations += round.allocations;
    sum.streamingAllocations += round.streamingAllocations;
    sum.streamingTaskAllocations += round.streamingTaskAllocations;
    sum.differentAllocators = sum.differentAllocators || round.differentAllocators;
    sum.cpuSeconds += round.cpuSeconds;
}

void PrintAllocations(const StreamTotals& with, const StreamTotals& without) {
    // Our code is the only code of this program on the streaming thread, so its operator new
    // count there is the filter's and the kit's; task memory is counted for the platform's
    // code as well, so only the excess over the graph without the filter is theirs.
    const double taskWith = PerFrame(with.streamingTaskAllocations, with.frames);
    const double taskWithout = PerFrame(without.streamingTaskAllocations, without.frames);
    const double ours =
        PerFrame(with.streamingAllocations, with.frames) + std::max(0.0, taskWith - taskWithout);
    std::printf(
        "allocations per sample in the filter and kit: %.3f (aim 0)  operator new %llu "
        "over %ld frames on the streaming thread (%llu in the whole program meanwhile, from "
        "state changes); task memory on that thread %.2f per frame with the filter, %.2f "
        "without; %ld of %ld frames passed on in the sample they arrived in, %ld buffers in "
        "flight (%ld without the filter); the kit %s\n",
        ours, static_cast<unsigned long long>(with.streamingAllocations), with.frames,
        static_cast<unsigned long long>(with.allocations), taskWith, taskWithout, with.sameSample,
        with.frames, with.buffers, without.buffers,
        with.differentAllocators ? "copies each sample (two allocators)"
                                 : "shares one allocator (in place)");
}

struct Results {
    std::vector<double> decoderPerFrame;  // seconds of processor time, one per plain run
    FrameTimes times;
    StreamTotals with, without;
};

int Round(const wchar_t* path, int round, Results& results) {
    BenchGraph plain, mirrored;
    if (FAILED(plain.Build(path, false)) || FAILED(mirrored.Build(path, true)))
        return 1;
    BenchGraph* order[] = {&plain, &mirrored};
    if (round % 2)
        std::swap(order[0], order[1]);
    for (BenchGraph* graph : order)
        if (FAILED(graph->RunToEnd(kRunTimeoutMs)))
            return 1;
    const StreamTotals with = mirrored.Totals();
    const StreamTotals without = plain.Totals();
    if (with.framesIn != with.frames || with.frames != without.frames || with.frames < 30) {
        std::fprintf(stderr,
                     "bench: frames lost: %ld into the filter, %ld out; %ld without the filter\n",
                     with.framesIn, with.frames, without.frames);
        return 1;
    }
    const double decoder = without.cpuSeconds / without.frames;
    results.decoderPerFrame.push_back(decoder);
    mirrored.AddTimes(results.times);
    Add(with, results.with);
    Add(without, results.without);
    std::printf(
        "round %d: %ld frames; processor time per frame %.2f ms without the filter, %.2f ms "
        "with it and the timed copies\n",
        round + 1, with.frames, decoder * 1e3, with.cpuSeconds / with.frames * 1e3);
    return 0;
}

int Run(const wchar_t* path, int rounds) {
    Results results;
    for (int round = 0; round < rounds; ++round)
        if (Round(path, round, results) != 0)
            return 1;
    const FrameTimes& t = results.times;
    const double filter = Median(t.filter);
    const double decoder = Median(results.decoderPerFrame);
    const double memcpyCopy = Median(t.memcpyCopy);
    const double stringMove = Median(t.stringMove);
    const double copy = std::min(memcpyCopy, stringMove);
    if (filter <= 0 || decoder <= 0 || copy <= 0) {
        std::fprintf(stderr, "bench: no times were taken\n");
        return 1;
    }
    std::printf(
        "filter time per frame over the decoder's: ratio %.4f (aim <= %.2f)  the filter %.0f us "
        "a frame (median of %zu frames, mean %.0f us) on the streaming thread; the graph "
        "without it %.2f ms of processor time a frame, all threads (median of %zu runs)\n",
        filter / decoder, kDecoderAim, filter * 1e6, t.filter.size(), Mean(t.filter) * 1e6,
        decoder * 1e3, results.decoderPerFrame.size());
    std::printf(
        "filter time per frame over one copy of the half it moves: ratio %.3f (aim <= %.2f)  "
        "one copy of the %zu bytes (the lower half of the %zu-byte frame onto its upper half) "
        "on the same thread: memcpy %.0f us, string move %.0f us (medians of %zu and %zu "
        "frames; the better taken)\n",
        filter / copy, kCopyAim, t.copiedBytes, t.frameBytes, memcpyCopy * 1e6, stringMove * 1e6,
        t.memcpyCopy.size(), t.stringMove.size());
    PrintAllocations(results.with, results.without);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: filter_graph_bench <clip path> [rounds]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, _wtoi(argv[2])) : 3;
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        std::fprintf(stderr, "bench: CoInitializeEx failed\n");
        return 1;
    }
    int status = 1;
    if (SUCCEEDED(InstallTaskAllocationCounter())) {
        status = Run(argv[1], rounds);
        RemoveTaskAllocationCounter();
    }
    std::printf("kit objects alive after the graphs were released: %ld\n",
                static_cast<long>(CUnknown::ObjectsActive()));
    CoUninitialize();
    return status;
}
