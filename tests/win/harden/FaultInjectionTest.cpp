// Every COM creation and every interface call that the graph handlers make, failed one at a
// time over the fake graph kit: for each fault point of a scenario (found by a run that only
// counts them), the scenario runs with that one point failing; then the player must close
// what is left, give every fake its last reference back, show the cursor as before, and open,
// play and close a file again without a message. A crash names the point it happened at.
#include "tests/win/graph/FakePlayer.h"

#include <evcode.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "kit/Unknown.h"
#include "tests/win/support/FaultPlan.h"

namespace {

struct Scenario {
    const char* name;
    std::function<void(FakeGraph&)> arrange;  // on each fresh fake graph
    std::function<void(CPlayerApp&)> run;
};

void ArrangeMedia(FakeGraph& g) {
    g.media.duration = 60 * kUnitsPerSecond;
    g.media.current = 10 * kUnitsPerSecond;
    g.media.stop = 60 * kUnitsPerSecond;
}

const Scenario kScenarios[] = {
    {"Open, Open again, Close", ArrangeMedia,
     [](CPlayerApp& a) {
         a.OnFileOpen();
         a.OnFileOpen();  // closes the first graph, then reuses its audio renderer
         a.OnFileClose();
     }},
    {"Filter1, Play, Close", ArrangeMedia,
     [](CPlayerApp& a) {
         a.OnFilterOpen();
         a.OnPlay();
         a.OnFileClose();
     }},
    {"transport, volume, events",
     [](FakeGraph& g) {
         ArrangeMedia(g);
         g.events.push_back({EC_COMPLETE, 0, 0});
         g.events.push_back({EC_USERABORT, 0, 0});
     },
     [](CPlayerApp& a) {
         a.OnPlay();  // opens the file first
         a.OnPause();
         a.OnPlay();
         a.OnRewind();
         a.OnFastForward();
         a.OnPrevious(2);
         a.OnNext();
         a.OnStop();
         a.OnVolume(TRUE);
         a.OnBalance(FALSE);
         a.OnGraphNotify(0);
         a.OnFileClose();
     }},
    {"full screen", ArrangeMedia,
     [](CPlayerApp& a) {
         a.OnFileOpen();
         a.OnPlay();
         a.OnFullScreen();
         a.OnSize();
         a.OnFullScreen();
         a.OnFullScreen();
         a.OnFileClose();  // closes in full screen
     }},
};

std::string Hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(hr));
    return text;
}

// The point being tried, for the crash report.
std::string g_point;

LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info) {
    std::fprintf(stderr, "crash (exception %s) at fault point %s\n",
                 Hex(static_cast<HRESULT>(info->ExceptionRecord->ExceptionCode)).c_str(),
                 g_point.c_str());
    std::fflush(stderr);
    return EXCEPTION_CONTINUE_SEARCH;
}

class FaultInjectionTest : public SharedWindowTest {
protected:
    // Drops what the player left and checks that nothing is still referenced or hidden.
    static void ExpectAllReleased(FakePlayer& p, LONG objects, int cursor, const char* when,
                                  std::vector<std::string>& problems) {
        if (p.app.m_pGB) {
            problems.push_back(std::string(when) + ": the graph is still held");
            p.Abandon();
        }
        // The one reference the player keeps between graphs, by design; any other shows.
        p.app.m_pAudioRenderer.Reset();
        for (const std::string& leak : p.kit.Renew())
            problems.push_back(std::string(when) + ": " + leak + " still referenced");
        if (CUnknown::ObjectsActive() != objects)
            problems.push_back(std::string(when) + ": " +
                               std::to_string(CUnknown::ObjectsActive() - objects) +
                               " objects of our filters still alive");
        if (CursorShowCount() != cursor)
            problems.push_back(std::string(when) + ": cursor show count " +
                               std::to_string(CursorShowCount()) + ", was " +
                               std::to_string(cursor));
        if (p.app.m_bFullScreen)
            problems.push_back(std::string(when) + ": still marked full screen");
        if (ClockTimerRuns(p.app.m_hWnd))
            problems.push_back(std::string(when) + ": the clock timer still runs");
    }

    // Runs the scenario with point index failing (-1: none); returns what went wrong after it.
    static std::vector<std::string> TryPoint(const Scenario& s, int index,
                                             std::vector<std::string>* trace) {
        std::vector<std::string> problems;
        FakePlayer p(Host());
        s.arrange(p.graph());
        const LONG objects = CUnknown::ObjectsActive();
        const int cursor = CursorShowCount();
        {
            FaultPlan plan(index);
            s.run(p.app);
            plan.Disarm();
            if (trace)
                *trace = plan.Trace();
            if (index >= 0 && !plan.Fired())
                problems.push_back("the point was not reached again");
            // Whatever the fault left open must close now that nothing fails.
            if (p.app.m_pGB) {
                const HRESULT hr = p.app.OnFileClose();
                if (hr != S_OK)
                    problems.push_back("Close after the fault returned " + Hex(hr));
            }
        }
        ExpectAllReleased(p, objects, cursor, "after Close", problems);

        // Still usable: a clean open, play and close on fresh fakes.
        s.arrange(p.graph());
        DebugCapture capture;
        const HRESULT hrOpen = p.app.OnFileOpen();
        const HRESULT hrPlay = p.app.OnPlay();
        const bool running = p.graph().state == State_Running;
        const HRESULT hrClose = p.app.OnFileClose();
        if (hrOpen != S_OK || hrPlay != S_OK || !running || hrClose != S_OK)
            problems.push_back("open/play/close afterwards: " + Hex(hrOpen) + " " + Hex(hrPlay) +
                               (running ? " running " : " not running ") + Hex(hrClose));
        for (const std::string& m : GraphMessages(capture))
            problems.push_back("open/play/close afterwards reported: " + m);
        ExpectAllReleased(p, objects, cursor, "after the clean run", problems);
        return problems;
    }
};

TEST_F(FaultInjectionTest, EveryPointFailedAloneLeavesNothingBehind) {
    const LPTOP_LEVEL_EXCEPTION_FILTER previous = SetUnhandledExceptionFilter(&ReportCrash);
    struct Row {
        const char* name;
        int points;
        int failures;
    };
    std::vector<Row> rows;
    for (const Scenario& s : kScenarios) {
        SCOPED_TRACE(s.name);
        std::vector<std::string> trace;
        g_point = std::string(s.name) + " without faults";
        const std::vector<std::string> clean = TryPoint(s, -1, &trace);
        EXPECT_EQ(clean, std::vector<std::string>{});
        Row row{s.name, static_cast<int>(trace.size()), 0};
        for (int i = 0; i < row.points; ++i) {
            g_point = std::string(s.name) + " #" + std::to_string(i) + " " + trace[i];
            const std::vector<std::string> problems = TryPoint(s, i, nullptr);
            if (problems.empty())
                continue;
            ++row.failures;
            for (const std::string& problem : problems)
                ADD_FAILURE() << g_point << ": " << problem;
        }
        EXPECT_GT(row.points, 0);
        rows.push_back(row);
    }
    SetUnhandledExceptionFilter(previous);

    int points = 0;
    int failures = 0;
    std::printf("\n%-28s %8s %9s\n", "fault injection", "points", "failures");
    for (const Row& r : rows) {
        std::printf("%-28s %8d %9d\n", r.name, r.points, r.failures);
        points += r.points;
        failures += r.failures;
    }
    std::printf("%-28s %8d %9d\n\n", "total", points, failures);
    std::fflush(stdout);
}

}  // namespace
