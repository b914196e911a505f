// Frames per second through a real graph running with no clock, with the mirror filter and
// without it, in one process, each round with a fresh pair of graphs; prints each round's
// median ratio, then the median ratio over all rounds and the filter's and the kit's
// allocations per frame on the in-place path.
// usage: filter_graph_bench <clip path> [rounds]
#include "bench/filter/BenchGraph.h"
#include "bench/filter/TaskAllocationCount.h"
#include "kit/Unknown.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr DWORD kRunTimeoutMs = 60000;
constexpr double kAim = 0.95;
constexpr long kStretchFrames = 20;
// Of the clip that bench/run makes; a clip of fewer frames than this implies makes the last
// stretch wait in vain, and the bench then says how many frames did arrive.
constexpr long kFramesPerSecond = 25;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double PerFrame(uint64_t count, long frames) {
    return static_cast<double>(count) / static_cast<double>(frames);
}

double Fps(const Stretch& s) { return (s.frames - 1) / s.seconds; }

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
        "state changes); "
        "task memory on that thread %.2f per frame with the filter, %.2f without; %ld of "
        "%ld frames passed on in the sample they arrived in, %ld buffers in flight (%ld "
        "without the filter); the kit %s\n",
        ours, static_cast<unsigned long long>(with.streamingAllocations), with.frames,
        static_cast<unsigned long long>(with.allocations), taskWith, taskWithout, with.sameSample,
        with.frames, with.buffers, without.buffers,
        with.differentAllocators ? "copies each sample (two allocators)"
                                 : "shares one allocator (in place)");
}

// The two graphs take turns over stretches of the clip, each a few tenths of a second, the
// order alternating so that neither side always runs on a warmer cache. The machine may be
// shared: the median of the pairs' ratios is kept, which a load that comes and goes moves
// on both sides alike.
// Ratios of frame rates with the filter over without, and of processor times without over
// with, one per pair of stretches.
struct Pairs {
    std::vector<double> fps, cpu, fpsWith, fpsWithout;

    void Reserve(size_t n) {
        // Reserved, so that the program allocates nothing of its own while the graphs stream.
        for (std::vector<double>* v : {&fps, &cpu, &fpsWith, &fpsWithout})
            v->reserve(v->size() + n);
    }
};

void Add(const StreamTotals& round, StreamTotals& sum) {
    sum.framesIn += round.framesIn;
    sum.frames += round.frames;
    sum.sameSample += round.sameSample;
    sum.buffers = std::max(sum.buffers, round.buffers);
    sum.allocations += round.allocations;
    sum.streamingAllocations += round.streamingAllocations;
    sum.streamingTaskAllocations += round.streamingTaskAllocations;
    sum.differentAllocators = sum.differentAllocators || round.differentAllocators;
}

int Measure(BenchGraph& plain, BenchGraph& mirrored, Pairs& all, StreamTotals& withSum,
            StreamTotals& withoutSum) {
    REFERENCE_TIME duration = 0;
    if (FAILED(plain.Duration(&duration)))
        return 1;
    // Whole stretches only, one left over: the end of the stream is never waited for.
    const long frames = static_cast<long>(duration * kFramesPerSecond / 10'000'000);
    const long pairs = frames / kStretchFrames - 1;
    if (pairs < 3) {
        std::fprintf(stderr, "bench: the clip is too short: %ld frames\n", frames);
        return 1;
    }
    Pairs round;
    round.Reserve(static_cast<size_t>(pairs));
    all.Reserve(static_cast<size_t>(pairs));
    for (long pair = 0; pair < pairs; ++pair) {
        const bool mirrorFirst = pair % 2 == 1;
        Stretch with, without;
        BenchGraph& first = mirrorFirst ? mirrored : plain;
        BenchGraph& second = mirrorFirst ? plain : mirrored;
        if (FAILED(
                first.RunFrames(kStretchFrames, kRunTimeoutMs, mirrorFirst ? &with : &without)) ||
            FAILED(second.RunFrames(kStretchFrames, kRunTimeoutMs, mirrorFirst ? &without : &with)))
            return 1;
        if (with.seconds <= 0 || without.seconds <= 0) {
            std::fprintf(stderr, "bench: a stretch took no time\n");
            return 1;
        }
        for (Pairs* p : {&round, &all}) {
            p->fps.push_back(Fps(with) / Fps(without));
            p->fpsWith.push_back(Fps(with));
            p->fpsWithout.push_back(Fps(without));
            if (with.cpuSeconds > 0 && without.cpuSeconds > 0)
                p->cpu.push_back(without.cpuSeconds / with.cpuSeconds);
        }
    }
    if (FAILED(plain.Stop()) || FAILED(mirrored.Stop()))
        return 1;
    const StreamTotals with = mirrored.Totals();
    const StreamTotals without = plain.Totals();
    // One sample may be inside the filter when the graph stops, and is then not delivered.
    if (with.framesIn - with.frames > 1 || with.frames < pairs * kStretchFrames) {
        std::fprintf(stderr, "bench: frames lost: %ld into the filter, %ld out\n", with.framesIn,
                     with.frames);
        return 1;
    }
    std::printf(
        "round: median ratio %.3f over %ld pairs of %ld-frame stretches; median %.1f fps "
        "with the filter, %.1f without; %llu allocations on the streaming thread\n",
        Median(round.fps), pairs, kStretchFrames, Median(round.fpsWith), Median(round.fpsWithout),
        static_cast<unsigned long long>(with.streamingAllocations));
    Add(with, withSum);
    Add(without, withoutSum);
    return 0;
}

int Run(const wchar_t* path, int rounds) {
    Pairs all;
    StreamTotals with, without;
    int status = 0;
    for (int round = 0; round < rounds && status == 0; ++round) {
        BenchGraph plain, mirrored;
        status = SUCCEEDED(plain.Build(path, false)) && SUCCEEDED(mirrored.Build(path, true))
                     ? Measure(plain, mirrored, all, with, without)
                     : 1;
    }
    if (status == 0)
        std::printf(
            "graph fps with the filter over without: ratio %.3f (aim >= %.2f)  median of "
            "%zu pairs; median %.1f fps with, %.1f without; processor time without over "
            "with %.3f\n",
            Median(all.fps), kAim, all.fps.size(), Median(all.fpsWith), Median(all.fpsWithout),
            all.cpu.empty() ? 0.0 : Median(all.cpu));
    if (status == 0)
        PrintAllocations(with, without);
    std::printf("kit objects alive after the graphs were released: %ld\n",
                static_cast<long>(CUnknown::ObjectsActive()));
    return status;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: filter_graph_bench <clip path> [rounds]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, _wtoi(argv[2])) : 5;
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        std::fprintf(stderr, "bench: CoInitializeEx failed\n");
        return 1;
    }
    int status = 1;
    if (SUCCEEDED(InstallTaskAllocationCounter())) {
        status = Run(argv[1], rounds);
        RemoveTaskAllocationCounter();
    }
    CoUninitialize();
    return status;
}
