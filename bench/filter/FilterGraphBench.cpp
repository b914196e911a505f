// Frames per second through a real graph running with no clock, with the mirror filter and
// without it, in one process. Both graphs are built once; the clip is cut into short segments
// and each segment is run through one graph and then the other (the order alternating), so
// the two rates of a pair are taken a moment apart. The machine may be shared: the median of
// the pairs' ratios is kept, which a load that comes and goes moves on both sides alike.
// Also prints the filter's and the kit's allocations per frame on the in-place path.
// usage: filter_graph_bench <clip path> [passes over the clip]
#include "bench/filter/BenchGraph.h"
#include "bench/filter/TaskAllocationCount.h"
#include "kit/Unknown.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

constexpr DWORD kRunTimeoutMs = 120000;
constexpr double kAim = 0.95;
constexpr REFERENCE_TIME kSegment = 20'000'000;  // 2 s of media: 50 frames at 25 fps

struct Rate {
    double fps = 0;
    BenchRun run;
};

// One segment through the graph; fps 0 after printing why not.
Rate MeasureSegment(IGraphBuilder* graph, REFERENCE_TIME start, REFERENCE_TIME stop,
                    bool withMirror)
{
    Rate rate;
    if (FAILED(RunBenchGraph(graph, start, stop, kRunTimeoutMs, &rate.run)))
        return rate;
    if (rate.run.frames < 2 || rate.run.streamSeconds <= 0) {
        std::fprintf(stderr, "bench: %ld frames arrived %s the filter\n", rate.run.frames,
                     withMirror ? "with" : "without");
        return rate;
    }
    rate.fps = (rate.run.frames - 1) / rate.run.streamSeconds;
    return rate;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double PerFrame(uint64_t count, long frames)
{
    return static_cast<double>(count) / static_cast<double>(frames);
}

double CpuMsPerFrame(const BenchRun& run)
{
    return 1000.0 * run.cpuSeconds / static_cast<double>(run.frames - 1);
}

// Streaming totals of one graph over all its segments.
struct Totals {
    long frames = 0;
    long sameSample = 0;
    long buffers = 0;
    uint64_t allocations = 0;
    uint64_t streamingAllocations = 0;
    uint64_t streamingTaskAllocations = 0;
    bool differentAllocators = false;

    void Add(const BenchRun& run)
    {
        frames += run.frames;
        sameSample += run.sameSample;
        buffers = std::max(buffers, run.buffers);
        allocations += run.allocations;
        streamingAllocations += run.streamingAllocations;
        streamingTaskAllocations += run.streamingTaskAllocations;
        differentAllocators = differentAllocators || run.differentAllocators;
    }
};

void PrintAllocations(const Totals& with, const Totals& without)
{
    // Our code is the only code of this program on the streaming thread, so its operator new
    // count there is the filter's and the kit's; task memory is counted for the platform's
    // code as well, so only the excess over the graph without the filter is theirs.
    const double taskWith = PerFrame(with.streamingTaskAllocations, with.frames);
    const double taskWithout = PerFrame(without.streamingTaskAllocations, without.frames);
    const double ours =
        PerFrame(with.streamingAllocations, with.frames) + std::max(0.0, taskWith - taskWithout);
    std::printf("allocations per sample in the filter and kit: %.3f (aim 0)  operator new %llu "
                "over %ld frames on the streaming thread (%llu in the whole program meanwhile); "
                "task memory on that thread %.2f per frame with the filter, %.2f without; %ld of "
                "%ld frames passed on in the sample they arrived in, %ld buffers in flight (%ld "
                "without the filter); the kit %s\n",
                ours, static_cast<unsigned long long>(with.streamingAllocations), with.frames,
                static_cast<unsigned long long>(with.allocations), taskWith, taskWithout,
                with.sameSample, with.frames, with.buffers, without.buffers,
                with.differentAllocators ? "copies each sample (two allocators)"
                                         : "shares one allocator (in place)");
}

int Measure(IGraphBuilder* plainGraph, IGraphBuilder* mirrorGraph, int passes)
{
    REFERENCE_TIME duration = 0;
    if (FAILED(BenchGraphDuration(plainGraph, &duration)))
        return 1;
    if (duration < 2 * kSegment) {
        std::fprintf(stderr, "bench: the clip is shorter than two segments\n");
        return 1;
    }
    std::vector<double> ratios, cpuRatios;
    double bestPlain = 0, bestMirrored = 0;
    Totals totalWith, totalWithout;
    int pair = 0;
    for (int pass = 0; pass < passes; ++pass) {
        std::vector<double> passFpsWith, passFpsWithout, passCpuWith, passCpuWithout;
        for (REFERENCE_TIME start = 0; start + kSegment <= duration; start += kSegment, ++pair) {
            // Alternating order, so neither side always runs on a warmer cache.
            const bool mirrorFirst = pair % 2 == 1;
            IGraphBuilder* first = mirrorFirst ? mirrorGraph : plainGraph;
            IGraphBuilder* second = mirrorFirst ? plainGraph : mirrorGraph;
            Rate a = MeasureSegment(first, start, start + kSegment, mirrorFirst);
            Rate b = MeasureSegment(second, start, start + kSegment, !mirrorFirst);
            const Rate& without = mirrorFirst ? b : a;
            const Rate& with = mirrorFirst ? a : b;
            if (without.fps <= 0 || with.fps <= 0)
                return 1;
            if (with.run.frames != with.run.framesIn || with.run.frames != without.run.frames) {
                std::fprintf(stderr,
                             "bench: frames lost: %ld into the filter, %ld out, %ld without it\n",
                             with.run.framesIn, with.run.frames, without.run.frames);
                return 1;
            }
            ratios.push_back(with.fps / without.fps);
            if (with.run.cpuSeconds > 0 && without.run.cpuSeconds > 0)
                cpuRatios.push_back(without.run.cpuSeconds / with.run.cpuSeconds);
            bestPlain = std::max(bestPlain, without.fps);
            bestMirrored = std::max(bestMirrored, with.fps);
            passFpsWith.push_back(with.fps);
            passFpsWithout.push_back(without.fps);
            passCpuWith.push_back(CpuMsPerFrame(with.run));
            passCpuWithout.push_back(CpuMsPerFrame(without.run));
            totalWith.Add(with.run);
            totalWithout.Add(without.run);
        }
        std::printf("pass %d: %zu segment pairs; medians of this pass: without the filter %.1f fps "
                    "(%.2f ms of processor time per frame), with it %.1f fps (%.2f ms)\n",
                    pass + 1, passFpsWith.size(), Median(passFpsWithout), Median(passCpuWithout),
                    Median(passFpsWith), Median(passCpuWith));
    }
    std::printf("graph fps with the filter over without: ratio %.3f (aim >= %.2f)  median of %zu "
                "segment pairs; best %.1f fps with, %.1f without; processor time per frame "
                "without over with %.3f\n",
                Median(ratios), kAim, ratios.size(), bestMirrored, bestPlain,
                cpuRatios.empty() ? 0.0 : Median(cpuRatios));
    PrintAllocations(totalWith, totalWithout);
    return 0;
}

int Run(const wchar_t* path, int passes)
{
    int status = 1;
    {
        ComPtr<IGraphBuilder> plainGraph, mirrorGraph;
        if (SUCCEEDED(BuildBenchGraph(path, false, plainGraph)) &&
            SUCCEEDED(BuildBenchGraph(path, true, mirrorGraph)))
            status = Measure(plainGraph.Get(), mirrorGraph.Get(), passes);
    }
    std::printf("kit objects alive after the graphs were released: %ld\n",
                static_cast<long>(CUnknown::ObjectsActive()));
    return status;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: filter_graph_bench <clip path> [passes over the clip]\n");
        return 2;
    }
    const int passes = argc > 2 ? std::max(1, _wtoi(argv[2])) : 2;
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        std::fprintf(stderr, "bench: CoInitializeEx failed\n");
        return 1;
    }
    int status = 1;
    if (SUCCEEDED(InstallTaskAllocationCounter())) {
        status = Run(argv[1], passes);
        RemoveTaskAllocationCounter();
    }
    CoUninitialize();
    return status;
}
