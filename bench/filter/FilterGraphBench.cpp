// Frames per second through a real graph running with no clock, with the mirror filter and
// without it, alternating in one process; prints each round's rates, the median ratio, and
// the filter's allocations and copies per frame on its path.
// usage: filter_graph_bench <clip path> [rounds]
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

struct Rate {
    double fps = 0;
    BenchRun run;
};

// One run of a freshly built graph, released before returning; fps 0 after printing why not.
Rate MeasureOnce(const wchar_t* path, bool withMirror)
{
    Rate rate;
    ComPtr<IGraphBuilder> graph;
    if (FAILED(BuildBenchGraph(path, withMirror, graph)) ||
        FAILED(RunBenchGraph(graph.Get(), kRunTimeoutMs, &rate.run)))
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

int Measure(const wchar_t* path, int rounds)
{
    std::vector<double> ratios, cpuRatios;
    double bestPlain = 0, bestMirrored = 0;
    Rate lastWithout, lastWith;
    for (int round = 0; round < rounds; ++round) {
        // Alternating start, so neither side always runs on a warmer cache. The machine may be
        // shared: each round's two runs are set against each other, and the median of those
        // ratios is kept, which a load that comes and goes moves on both sides alike.
        const bool mirrorFirst = round % 2 == 1;
        Rate a = MeasureOnce(path, mirrorFirst);
        Rate b = MeasureOnce(path, !mirrorFirst);
        const Rate& without = mirrorFirst ? b : a;
        const Rate& with = mirrorFirst ? a : b;
        if (without.fps <= 0 || with.fps <= 0)
            return 1;
        if (with.run.frames != with.run.framesIn || with.run.frames != without.run.frames) {
            std::fprintf(stderr, "bench: frames lost: %ld into the filter, %ld out, %ld without it\n",
                         with.run.framesIn, with.run.frames, without.run.frames);
            return 1;
        }
        std::printf("round %d: without the filter %6.1f fps (%.2f ms of processor time per frame), "
                    "with it %6.1f fps (%.2f ms); %ld frames\n",
                    round + 1, without.fps, CpuMsPerFrame(without.run), with.fps,
                    CpuMsPerFrame(with.run), with.run.frames);
        ratios.push_back(with.fps / without.fps);
        if (with.run.cpuSeconds > 0 && without.run.cpuSeconds > 0)
            cpuRatios.push_back(without.run.cpuSeconds / with.run.cpuSeconds);
        bestPlain = std::max(bestPlain, without.fps);
        bestMirrored = std::max(bestMirrored, with.fps);
        lastWithout = without;
        lastWith = with;
    }
    std::printf("graph fps with the filter over without: ratio %.3f (aim >= %.2f)  median of %d "
                "rounds; best %.1f fps with, %.1f without; processor time per frame without over "
                "with %.3f\n",
                Median(ratios), kAim, rounds, bestMirrored, bestPlain,
                cpuRatios.empty() ? 0.0 : Median(cpuRatios));

    // Our code is the only code of this program on the streaming thread, so its operator new
    // count there is the filter's and the kit's; task memory is counted for the platform's
    // code as well, so only the excess over the graph without the filter is theirs.
    const BenchRun& w = lastWith.run;
    const BenchRun& wo = lastWithout.run;
    const uint64_t taskExcess = w.streamingTaskAllocations > wo.streamingTaskAllocations
                                    ? w.streamingTaskAllocations - wo.streamingTaskAllocations
                                    : 0;
    std::printf("allocations per sample in the filter and kit: %.3f (aim 0)  operator new %llu "
                "over %ld frames on the streaming thread (%llu in the whole program meanwhile); "
                "task memory on that thread %.2f per frame with the filter, %.2f without; %ld of "
                "%ld frames passed on in the sample they arrived in; the kit %s\n",
                PerFrame(w.streamingAllocations + taskExcess, w.frames),
                static_cast<unsigned long long>(w.streamingAllocations), w.frames,
                static_cast<unsigned long long>(w.allocations),
                PerFrame(w.streamingTaskAllocations, w.frames),
                PerFrame(wo.streamingTaskAllocations, wo.frames), w.sameSample, w.frames,
                w.differentAllocators ? "copies each sample (two allocators)"
                                      : "shares one allocator (in place)");
    std::printf("kit objects alive after the graphs were released: %ld\n",
                static_cast<long>(CUnknown::ObjectsActive()));
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: filter_graph_bench <clip path> [rounds]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, _wtoi(argv[2])) : 9;
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        std::fprintf(stderr, "bench: CoInitializeEx failed\n");
        return 1;
    }
    int status = 1;
    if (SUCCEEDED(InstallTaskAllocationCounter())) {
        status = Measure(argv[1], rounds);
        RemoveTaskAllocationCounter();
    }
    CoUninitialize();
    return status;
}
