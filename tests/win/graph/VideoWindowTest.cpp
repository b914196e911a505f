/*
 * Checks how CPlayerApp::OnSize lays out the video window, with a fake graph in place of
 * DirectShow. The fixture joins a FakeGraphKit graph to an application whose window handles come
 * from VideoWindowHost. The outcome is read from the graph's recorded calls, the returned HRESULT
 * and the captured debug text.
 */
#include "app/PlayerApp.h"
#include "tests/win/graph/VideoWindowHost.h"
#include "tests/win/support/DebugCapture.h"
#include "tests/win/support/FakeGraph.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class VideoWindowTest : public ::testing::Test {
protected:
    VideoWindowTest() { app.m_pGB = static_cast<IGraphBuilder*>(kit.graph.Get()); }
    // Runs before the members are destroyed, so app gives up the graph while kit still exists.
    ~VideoWindowTest() override { app.m_pGB.Reset(); }

    FakeGraphKit kit;
    CPlayerApp app;
    // Must follow app: it fills in app's handles when built and, being destroyed first, can still
    // clear them.
    VideoWindowHost host{app};
};

TEST_F(VideoWindowTest, PlacesTheVideoBelowTheToolbarOverTheRestOfTheClientArea) {
    DebugCapture capture;
    EXPECT_EQ(S_OK, app.OnSize());
    // The toolbar takes 26 of the 246 client rows, so the video starts at y = 26 and is 246 - 26 =
    // 220 high, at the full width of 492.
    EXPECT_EQ(kit.graph->Last("IVideoWindow::SetWindowPosition").args,
              (std::vector<LONGLONG>{0, 26, 492, 220}));
    EXPECT_TRUE(capture.Messages().empty());
}

TEST_F(VideoWindowTest, LeavesTheVideoAloneInFullScreen) {
    app.m_bFullScreen = true;
    EXPECT_EQ(S_OK, app.OnSize());
    EXPECT_TRUE(kit.graph->Calls().empty());
}

TEST_F(VideoWindowTest, WithoutAGraphDoesNothing) {
    app.m_pGB.Reset();
    DebugCapture capture;
    EXPECT_EQ(E_ABORT, app.OnSize());
    EXPECT_TRUE(capture.Messages().empty());
}

TEST_F(VideoWindowTest, EachFailureIsReportedAndReturned) {
    const struct {
        const char* name;
        std::function<void(CPlayerApp&, FakeGraph&)> arrange;
        HRESULT result;
        std::vector<std::string> messages;
    } cases[] = {
        {"query fails",
         [](CPlayerApp&, FakeGraph& g) { g.FailQuery(IID_IVideoWindow, E_NOINTERFACE); },
         E_NOINTERFACE,
         {"FAILED(hr=0x80004002) in m_pGB->QueryInterface(IID_IVideoWindow, (void **)&pVW)\n"}},
        {"query yields nothing",
         [](CPlayerApp&, FakeGraph& g) { g.QueryYieldsNothing(IID_IVideoWindow); },
         S_OK,
         {}},
        {"toolbar gone",
         [](CPlayerApp& a, FakeGraph&) { a.m_hToolbar = nullptr; },
         HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE),
         {"ERROR: GetWindowRect() failed (Error 1400)\n"}},
        {"placement fails",
         [](CPlayerApp&, FakeGraph& g) { g.Fail("IVideoWindow::SetWindowPosition", E_FAIL); },
         E_FAIL,
         {"FAILED(hr=0x80004005) in pVW->SetWindowPosition(rect.left, rect.top + nToolbarHeight, "
          "rect.right - rect.left, rect.bottom -rect.top - nToolbarHeight)\n"}},
    };
    const HWND hToolbar = app.m_hToolbar;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A kit per case keeps one case's injected failure out of the next.
        FakeGraphKit failing;
        app.m_pGB = static_cast<IGraphBuilder*>(failing.graph.Get());
        c.arrange(app, *failing.graph.Get());
        DebugCapture capture;
        EXPECT_EQ(c.result, app.OnSize());
        EXPECT_EQ(capture.Messages(), c.messages);
        // The graph belongs to this pass's kit, so app must let go of it before the kit leaves
        // scope.
        app.m_pGB.Reset();
        // Undoes the "toolbar gone" case; without it the placement case would stop at
        // GetWindowRect.
        app.m_hToolbar = hToolbar;
    }
}

}  // namespace
