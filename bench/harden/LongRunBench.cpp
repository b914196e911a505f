// Long runs in one process: cycles of the player's handlers on Wine's real graphs, or of the
// bare baseline program's graph, with the process's handles, GDI and USER objects, threads,
// private bytes and working set sampled after each cycle. Prints one row: the first sample
// after the warm-up, the last, and each count's slope per cycle from there on.
// usage: long_run_bench open|filter|bare:<variant> <cycles> <clip> [warm-up cycles]
//   variants: baseline graph-only no-run no-grabber no-audio no-video free-libraries
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/win/harden/GraphCycles.h"
#include "tests/win/harden/ProcessCounters.h"
#include "tests/win/harden/ProcessInventory.h"

namespace {

struct Series {
    std::vector<double> handles, gdi, user, threads, privateMiB, workingSetMiB;

    void Add(const ProcessSample& s) {
        handles.push_back(s.handles);
        gdi.push_back(s.gdiObjects);
        user.push_back(s.userObjects);
        threads.push_back(s.threads);
        privateMiB.push_back(s.privateMiB);
        workingSetMiB.push_back(s.workingSetMiB);
    }
};

// Keys counted under their parent's name ("...\Instance\*"), so that one enumeration's
// leftovers make one line.
Inventory ByParentKey(const Inventory& keys) {
    Inventory parents;
    for (const auto& [name, count] : keys) {
        const size_t slash = name.find_last_of('\\');
        parents[slash == std::string::npos ? name : name.substr(0, slash) + "\\*"] += count;
    }
    return parents;
}

void PrintColumn(const char* name, const std::vector<double>& ys, const char* format) {
    std::printf("  %-14s first ", name);
    std::printf(format, ys.front());
    std::printf("  last ");
    std::printf(format, ys.back());
    std::printf("  slope %+.4f /cycle\n", Slope(ys));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: long_run_bench open|filter|bare:<variant> <cycles> <clip> "
                     "[warm-up]\n");
        return 2;
    }
    const std::string what = argv[1];
    const int cycles = std::atoi(argv[2]);
    const std::string clip = argv[3];
    const int warmUp = argc > 4 ? std::atoi(argv[4]) : (cycles / 10 > 5 ? cycles / 10 : 5);
    BareOptions bare;
    const bool isBare = what.rfind("bare:", 0) == 0;
    if ((!isBare && what != "open" && what != "filter") ||
        (isBare && !ParseBareVariant(what.substr(5), bare)) || cycles <= warmUp) {
        std::fprintf(stderr, "long_run_bench: bad arguments\n");
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 1;
    int status = 0;
    {
        // The player object initialises COM itself as well, as the player does.
        std::unique_ptr<PlayerCycles> player;
        std::unique_ptr<BareCycles> bareCycles;
        if (isBare)
            bareCycles.reset(new BareCycles(bare));
        else
            player.reset(new PlayerCycles(clip));
        const std::wstring wideClip(clip.begin(), clip.end());
        Series series;
        const DWORD start = GetTickCount();
        DWORD measuredStart = start;
        Inventory threadsBefore, handlesBefore, keysBefore;
        for (int i = 0; i < cycles; ++i) {
            const std::string problem = isBare ? bareCycles->BuildRunRelease(wideClip)
                                               : player->OpenPlayClose(what == "filter");
            if (!problem.empty()) {
                std::fprintf(stderr, "long_run_bench: cycle %d: %s\n", i, problem.c_str());
                status = 1;
                break;
            }
            if (i + 1 == warmUp) {
                threadsBefore = ThreadsByModule();
                handlesBefore = HandlesByType();
                keysBefore = KeysByName();
                measuredStart = GetTickCount();
            }
            if (i + 1 >= warmUp)
                series.Add(SampleProcess());
            // For a driver that samples the Linux side of this process at the same moments.
            std::printf("cycle %d\n", i + 1);
            std::fflush(stdout);
        }
        if (status == 0) {
            const CounterSources sources = CountersInUse();
            const double msPerCycle = static_cast<double>(GetTickCount() - measuredStart) /
                                      static_cast<double>(cycles - warmUp);
            std::printf("%s: %d cycles after %d of warm-up, %.0f ms a cycle\n", what.c_str(),
                        cycles - warmUp, warmUp, msPerCycle);
            PrintColumn("handles", series.handles, "%6.0f");
            PrintColumn("GDI objects", series.gdi, "%6.0f");
            PrintColumn("USER objects", series.user, "%6.0f");
            PrintColumn("threads", series.threads, "%6.0f");
            PrintColumn("private MiB", series.privateMiB, "%6.1f");
            PrintColumn("working MiB", series.workingSetMiB, "%6.1f");
            std::printf("  counted by: handles %s; GDI %s; USER %s; private bytes %s\n",
                        sources.handles.c_str(), sources.gdiObjects.c_str(),
                        sources.userObjects.c_str(), sources.privateBytes.c_str());
            std::printf("  threads that piled up, by the module they started in:\n%s",
                        Growth(threadsBefore, ThreadsByModule(), cycles - warmUp).c_str());
            std::printf("  handles that piled up, by type:\n%s",
                        Growth(handlesBefore, HandlesByType(), cycles - warmUp).c_str());
            std::printf("  registry keys left open, by the key they are under:\n%s",
                        Growth(ByParentKey(keysBefore), ByParentKey(KeysByName()), cycles - warmUp)
                            .c_str());
            std::printf("row %s %.4f %.4f %.4f %.4f %.4f %.4f %.0f\n", what.c_str(),
                        Slope(series.workingSetMiB), Slope(series.privateMiB),
                        Slope(series.handles), Slope(series.gdi), Slope(series.user),
                        Slope(series.threads), msPerCycle);
        }
    }
    std::fflush(stdout);
    CoUninitialize();
    return status;
}
