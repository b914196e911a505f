// Frames per second through a real graph running with no clock, with the mirror filter and
// without it, alternating in one process; prints each rate, their ratio, and the filter's
// allocations and copies per frame on its path.
// usage: filter_graph_bench <clip path> [rounds]
#include "bench/filter/BenchGraph.h"
#include "kit/Unknown.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

constexpr DWORD kRunTimeoutMs = 120000;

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

void PrintPath(const char* name, const BenchRun& run)
{
    std::printf("%s: %.3f allocations per frame on the streaming thread (%llu over %ld frames; "
                "%llu in the whole program meanwhile)", name,
                static_cast<double>(run.streamingAllocations) / run.frames,
                static_cast<unsigned long long>(run.streamingAllocations), run.frames,
                static_cast<unsigned long long>(run.allocations));
}

int Measure(const wchar_t* path, int rounds)
{
    std::vector<double> plain, mirrored;
    Rate lastWithout, lastWith;
    for (int round = 0; round < rounds; ++round) {
        // Alternating start, so neither side always runs on a warmer cache.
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
        std::printf("round %d: without filter %7.1f fps, with filter %7.1f fps (%ld frames)\n",
                    round + 1, without.fps, with.fps, with.run.frames);
        plain.push_back(without.fps);
        mirrored.push_back(with.fps);
        lastWithout = without;
        lastWith = with;
    }
    const double bestPlain = *std::max_element(plain.begin(), plain.end());
    const double bestMirrored = *std::max_element(mirrored.begin(), mirrored.end());
    std::printf("graph fps best: without %.1f, with %.1f, ratio %.3f (median ratio %.3f)\n",
                bestPlain, bestMirrored, bestMirrored / bestPlain,
                Median(mirrored) / Median(plain));
    PrintPath("with the filter", lastWith.run);
    std::printf("; %ld of %ld frames passed on in the sample they arrived in; the kit %s\n",
                lastWith.run.sameSample, lastWith.run.frames,
                lastWith.run.differentAllocators ? "copies each sample (two allocators)"
                                                 : "shares one allocator (in place)");
    PrintPath("without it", lastWithout.run);
    std::printf("\n");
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
    const int rounds = argc > 2 ? std::max(1, _wtoi(argv[2])) : 5;
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        std::fprintf(stderr, "bench: CoInitializeEx failed\n");
        return 1;
    }
    const int status = Measure(argv[1], rounds);
    CoUninitialize();
    return status;
}
