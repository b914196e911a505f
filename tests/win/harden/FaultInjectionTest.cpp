// Every COM creation and every interface call that the graph handlers make, failed one at a
// time over the fake graph kit: for each fault point of a scenario (found by a run that only
// counts them), the scenario runs with that one point failing; then the player must close
// what is left, give every fake its last reference back, show the cursor as before, and open,
// play and close a file again without a message. A crash names the point it happened at.
#include "tests/win/graph/FakePlayer.h"

#include <evcode.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "kit/Unknown.h"
#include "tests/win/capture/ScriptedNotice.h"
#include "tests/win/capture/TestFiles.h"
#include "tests/win/support/FakeRot.h"
#include "tests/win/support/FakeUrlFilters.h"
#include "tests/win/support/FaultPlan.h"
#include "urlreader/UrlReaderClsid.h"

namespace {

using Microsoft::WRL::ComPtr;

// The fakes a scenario hands out besides the kit's; each must end with only this reference.
using Extras = std::vector<ComPtr<FakeFilter>>;

struct Scenario {
    const char* name;
    std::function<void(FakePlayer&, Extras&)> arrange;  // on each fresh fake graph
    std::function<void(CPlayerApp&)> run;
    // A point the run without faults must pass: the scenario reached what it is there for.
    const char* reaches;
};

// Answers every URL command of the test program; a scenario sets the name it types.
ScriptedUrlDialog* g_urlDialog = nullptr;
// The running object table of the test program, whose calls are fault points too.
FakeRot* g_rot = nullptr;

// Points after which the table may keep an entry: the platform's table keeps its reference
// when a revocation fails, and the player can only report it.
bool MayKeepRotEntry(const std::string& point) {
    return point == "IRunningObjectTable::Revoke" || point == "GetRunningObjectTable";
}

void ArrangeMedia(FakePlayer& p, Extras&) {
    FakeGraph& g = p.graph();
    g.media.duration = 60 * kUnitsPerSecond;
    g.media.current = 10 * kUnitsPerSecond;
    g.media.stop = 60 * kUnitsPerSecond;
}

// The URL command typing url, with the audio branch's filters (and, for http names, the URL
// reader) handed out as fakes.
std::function<void(FakePlayer&, Extras&)> ArrangeUrl(const char* url) {
    return [url](FakePlayer& p, Extras& extras) {
        ArrangeMedia(p, extras);
        g_urlDialog->Answer(IDOK, url);
        ComPtr<FakeFilter> wavDest =
            FakeFilter::Create(CLSID_Z907_WAVDest, {PINDIR_INPUT, PINDIR_OUTPUT});
        ComPtr<FakeFileWriter> fileWriter = FakeFileWriter::Create();
        ComPtr<FakeFileSource> reader = FakeFileSource::Create(CLSID_UrlReader);
        wavDest->connected = false;
        fileWriter->connected = false;
        p.kit.factory.Provide(CLSID_Z907_WAVDest, static_cast<IBaseFilter*>(wavDest.Get()));
        p.kit.factory.Provide(CLSID_Z907_FileWriter, static_cast<IBaseFilter*>(fileWriter.Get()));
        p.kit.factory.Provide(CLSID_UrlReader, static_cast<IBaseFilter*>(reader.Get()));
        extras = {wavDest, fileWriter, reader};
    };
}

// A 4x2 RGB24 frame in the grabber, so the screenshot writes a file and shows its notice.
void ArrangeFrame(FakePlayer& p, Extras& extras) {
    ArrangeMedia(p, extras);
    VIDEOINFOHEADER vih{};
    vih.bmiHeader.biSize = sizeof vih.bmiHeader;
    vih.bmiHeader.biWidth = 4;
    vih.bmiHeader.biHeight = 2;
    vih.bmiHeader.biPlanes = 1;
    vih.bmiHeader.biBitCount = 24;
    vih.bmiHeader.biSizeImage = 24;
    const auto* bytes = reinterpret_cast<const BYTE*>(&vih);
    p.kit.grabber->format.assign(bytes, bytes + sizeof vih);
    p.kit.grabber->frame.assign(24, 0x5A);
}

const Scenario kScenarios[] = {
    {"Open, Open again, Close", ArrangeMedia,
     [](CPlayerApp& a) {
         a.OnFileOpen();
         a.OnFileOpen();  // closes the first graph, then reuses its audio renderer
         a.OnFileClose();
     },
     "IRunningObjectTable::Revoke"},
    {"Filter1, Play, Close", ArrangeMedia,
     [](CPlayerApp& a) {
         a.OnFilterOpen();
         a.OnPlay();
         a.OnFileClose();
     },
     "IMediaControl::Run"},
    {"transport, volume, events",
     [](FakePlayer& p, Extras& extras) {
         ArrangeMedia(p, extras);
         p.graph().events.push_back({EC_COMPLETE, 0, 0});
         p.graph().events.push_back({EC_USERABORT, 0, 0});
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
     },
     "IMediaEvent::GetEvent"},
    {"Url..Open.. a file, Play, Close", ArrangeUrl("Z:\\streams\\clip.asf"),
     [](CPlayerApp& a) {
         a.OnUrlOpen();
         a.OnPlay();
         a.OnFileClose();
     },
     "IFileSinkFilter::SetFileName"},
    {"Url..Open.. http, Play, Close", ArrangeUrl("http://127.0.0.1/clip.avi"),
     [](CPlayerApp& a) {
         a.OnUrlOpen();
         a.OnPlay();
         a.OnFileClose();
     },
     "IFileSourceFilter::Load"},
    {"screenshot", ArrangeFrame,
     [](CPlayerApp& a) {
         a.OnFileOpen();
         a.OnPlay();
         a.OnScreenShot();
         a.OnFileClose();
     },
     "ISampleGrabber::GetCurrentBuffer"},
    {"full screen", ArrangeMedia,
     [](CPlayerApp& a) {
         a.OnFileOpen();
         a.OnPlay();
         a.OnFullScreen();
         a.OnSize();
         a.OnFullScreen();
         a.OnFullScreen();
         a.OnFileClose();  // closes in full screen
     },
     "IVideoWindow::put_MessageDrain"},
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
    static void ExpectAllReleased(FakePlayer& p, const Extras& extras, LONG objects, int cursor,
                                  const char* when, const std::string& failedPoint,
                                  std::vector<std::string>& problems) {
        if (p.app.m_pGB) {
            problems.push_back(std::string(when) + ": the graph is still held");
            p.Abandon();
        }
        // The one reference the player keeps between graphs, by design; any other shows.
        p.app.m_pAudioRenderer.Reset();
        if (g_rot->Registered() && !MayKeepRotEntry(failedPoint))
            problems.push_back(std::string(when) + ": " + std::to_string(g_rot->Registered()) +
                               " entries left in the running object table");
        g_rot->Forget();
        for (const std::string& leak : p.kit.Renew())
            problems.push_back(std::string(when) + ": " + leak + " still referenced");
        for (const ComPtr<FakeFilter>& extra : extras)
            if (extra->RefCount() != 1)
                problems.push_back(std::string(when) + ": a fake of the URL graph still has " +
                                   std::to_string(extra->RefCount() - 1) + " references");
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
    static std::vector<std::string> TryPoint(const Scenario& s, int index, const std::string& point,
                                             std::vector<std::string>* trace) {
        std::vector<std::string> problems;
        FakePlayer p(Host());
        Extras extras;
        s.arrange(p, extras);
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
        ExpectAllReleased(p, extras, objects, cursor, "after Close", point, problems);

        // Still usable: a clean open, play and close on fresh fakes.
        s.arrange(p, extras);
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
        ExpectAllReleased(p, extras, objects, cursor, "after the clean run", {}, problems);
        return problems;
    }
};

TEST_F(FaultInjectionTest, EveryPointFailedAloneLeavesNothingBehind) {
    // The URL command's WAV file and the screenshots go into folders of this program's own.
    const std::string pictures = CurrentFolder() + "fault_pictures\\";
    MakeEmptyFolder(pictures);
    ASSERT_TRUE(SetEnvironmentVariableA("MARVOLET_PICTURE_FOLDER", pictures.c_str()));
    ASSERT_TRUE(SetEnvironmentVariableA("MARVOLET_WAV_OUTPUT_PATH",
                                        (CurrentFolder() + "fault_test.wav").c_str()));
    ASSERT_EQ(Utf8Of(GetPictureFolder()), pictures);
    ScriptedUrlDialog urlDialog("");
    g_urlDialog = &urlDialog;
    ScriptedNotice notice;
    FakeRot rot;
    g_rot = &rot;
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
        const std::vector<std::string> clean = TryPoint(s, -1, {}, &trace);
        EXPECT_EQ(clean, std::vector<std::string>{});
        EXPECT_NE(std::find(trace.begin(), trace.end(), s.reaches), trace.end())
            << s.reaches << " never reached";
        Row row{s.name, static_cast<int>(trace.size()), 0};
        for (int i = 0; i < row.points; ++i) {
            g_point = std::string(s.name) + " #" + std::to_string(i) + " " + trace[i];
            const std::vector<std::string> problems = TryPoint(s, i, trace[i], nullptr);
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
    g_urlDialog = nullptr;
    g_rot = nullptr;
    RemoveFolder(pictures);

    int points = 0;
    int failures = 0;
    std::printf("\n%-32s %8s %9s\n", "fault injection", "points", "failures");
    for (const Row& r : rows) {
        std::printf("%-32s %8d %9d\n", r.name, r.points, r.failures);
        points += r.points;
        failures += r.failures;
    }
    std::printf("%-32s %8d %9d\n\n", "total", points, failures);
    std::fflush(stdout);
}

}  // namespace
