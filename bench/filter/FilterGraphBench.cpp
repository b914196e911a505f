// Frames per second through a real graph running with no clock, with the mirror filter and
// without it, interleaved in one process; prints each rate and their ratio.
// usage: filter_graph_bench <clip path> [rounds]
#include "bench/filter/BenchGraph.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using Microsoft::WRL::ComPtr;

namespace {

constexpr DWORD kRunTimeoutMs = 120000;

// Frames per second of one run, or 0 after printing why it failed.
double MeasureOnce(const wchar_t* path, bool withMirror)
{
    ComPtr<IGraphBuilder> graph;
    BenchRun run;
    if (FAILED(BuildBenchGraph(path, withMirror, graph)) ||
        FAILED(RunBenchGraph(graph.Get(), kRunTimeoutMs, &run)) || run.seconds <= 0)
        return 0;
    return static_cast<double>(run.frames) / run.seconds;
}

int Measure(const wchar_t* path, int rounds)
{
    double plain = 0, mirrored = 0;
    for (int round = 0; round < rounds; ++round) {
        const double plainRate = MeasureOnce(path, false);
        const double mirroredRate = MeasureOnce(path, true);
        if (plainRate <= 0 || mirroredRate <= 0)
            return 1;
        std::printf("round %d: without filter %.1f fps, with filter %.1f fps\n", round + 1,
                    plainRate, mirroredRate);
        plain = std::max(plain, plainRate);
        mirrored = std::max(mirrored, mirroredRate);
    }
    std::printf("graph best: without filter %.1f fps, with filter %.1f fps, ratio %.3f\n", plain,
                mirrored, mirrored / plain);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: filter_graph_bench <clip path> [rounds]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, _wtoi(argv[2])) : 3;
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        std::fprintf(stderr, "bench: CoInitializeEx failed\n");
        return 1;
    }
    const int status = Measure(argv[1], rounds);
    CoUninitialize();
    return status;
}
