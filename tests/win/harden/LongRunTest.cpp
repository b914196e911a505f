// A short long run: the player's own handlers open, play and close a clip again and again on
// Wine's real graphs (and through the mirror filter), and what the process holds must stay
// where it was after the warm-up. GDI objects, USER objects and threads are exact and must not
// move at all. Handles of two kinds do pile up inside the platform (registry keys that its
// filter mapper leaves open, an event each graph manager leaves), so the player's handle growth,
// kind by kind, may not exceed that of a bare program's graph of the same clip measured here.
// The full 500 and 200 cycles with their slopes are bench/run harden.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/win/harden/GraphCycles.h"
#include "tests/win/harden/ProcessCounters.h"
#include "tests/win/harden/ProcessInventory.h"
#include "tests/win/support/Media.h"
#include "tests/win/support/MessagePump.h"

namespace {

constexpr int kWarmUp = 2;
constexpr int kOpenCycles = 6;
constexpr int kFilterCycles = 4;
constexpr int kBareCycles = 4;
// Threads of a graph just released may still be on their way out.
constexpr DWORD kSettleMs = 5000;

long Grown(const Inventory& before, const Inventory& after, const std::string& key) {
    const auto b = before.find(key);
    const auto a = after.find(key);
    return (a == after.end() ? 0 : a->second) - (b == before.end() ? 0 : b->second);
}

// What each round made, as the counters saw it while it lived and after it was freed.
struct Round {
    ProcessSample before, during, after;
};

Round MakeAndFree() {
    Round r;
    r.before = SampleProcess();
    HBRUSH brushes[5];
    HANDLE events[7];
    for (HBRUSH& b : brushes)
        b = CreateSolidBrush(RGB(1, 2, 3));
    for (HANDLE& e : events)
        e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HWND top = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                               nullptr, nullptr);
    CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 5, 5, top, nullptr, nullptr, nullptr);
    HWND message =
        CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 5, 5, HWND_MESSAGE, nullptr, nullptr, nullptr);
    r.during = SampleProcess();
    for (HBRUSH b : brushes)
        DeleteObject(b);
    for (HANDLE e : events)
        CloseHandle(e);
    DestroyWindow(message);
    DestroyWindow(top);
    r.after = SampleProcess();
    return r;
}

TEST(ProcessCountersTest, CountWhatTheProcessMakesAndFrees) {
    // The first window of a thread brings what every later one shares (its queue, and an
    // input method window that lives as long as the thread has a top-level window): a window
    // kept for the whole test and a first round take them.
    HWND keeper = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
    MakeAndFree();
    const Round r = MakeAndFree();
    DestroyWindow(keeper);
    EXPECT_EQ(r.during.gdiObjects - r.before.gdiObjects, 5);
    EXPECT_EQ(r.during.handles - r.before.handles, 7);
    EXPECT_EQ(r.during.userObjects - r.before.userObjects, 3);
    EXPECT_EQ(r.after.gdiObjects, r.before.gdiObjects);
    EXPECT_EQ(r.after.handles, r.before.handles);
    EXPECT_EQ(r.after.userObjects, r.before.userObjects);
    EXPECT_GT(r.during.threads, 0);
    EXPECT_GT(r.during.privateMiB, 0);
    EXPECT_GT(r.during.workingSetMiB, 0);
}

TEST(LongRunTest, PlayerCyclesLeaveNothingOfTheirOwnBehind) {
    const std::string clip = MediaPathA("clip.avi");
    std::vector<std::string> problems;
    ProcessSample start, end;
    Inventory handlesStart, handlesEnd;
    {
        PlayerCycles player(clip);
        for (int i = 0; i < kWarmUp; ++i)
            ASSERT_EQ(player.OpenPlayClose(false), "") << "warm-up cycle " << i;
        start = SampleProcess();
        handlesStart = HandlesByType();
        for (int i = 0; i < kOpenCycles + kFilterCycles; ++i) {
            const std::string problem = player.OpenPlayClose(i >= kOpenCycles);
            if (!problem.empty())
                problems.push_back("cycle " + std::to_string(i) + ": " + problem);
        }
        PumpUntil([&] { return SampleProcess().threads <= start.threads; }, kSettleMs);
        end = SampleProcess();
        handlesEnd = HandlesByType();
    }
    EXPECT_EQ(problems, std::vector<std::string>{});
    EXPECT_EQ(end.gdiObjects, start.gdiObjects);
    EXPECT_EQ(end.userObjects, start.userObjects);
    EXPECT_EQ(end.threads, start.threads);

    // The platform's own growth, from the same graph built by a bare program in this process.
    const std::wstring wideClip(clip.begin(), clip.end());
    BareOptions options;
    ASSERT_TRUE(ParseBareVariant("reuse-audio", options));
    Inventory bareStart, bareEnd;
    {
        BareCycles bare(options);
        // Warm-up, and the shared renderer's creation.
        ASSERT_EQ(bare.BuildRunRelease(wideClip), "");
        bareStart = HandlesByType();
        for (int i = 0; i < kBareCycles; ++i)
            ASSERT_EQ(bare.BuildRunRelease(wideClip), "") << "bare cycle " << i;
        bareEnd = HandlesByType();
    }
    const int playerCycles = kOpenCycles + kFilterCycles;
    for (const auto& [type, count] : handlesEnd) {
        (void)count;
        const long player = Grown(handlesStart, handlesEnd, type);
        const long platform = Grown(bareStart, bareEnd, type);
        EXPECT_LE(player * kBareCycles, platform * playerCycles)
            << type << " handles: the player's cycles left " << player << " over " << playerCycles
            << " cycles, a bare graph's " << platform << " over " << kBareCycles;
    }
}

}  // namespace
