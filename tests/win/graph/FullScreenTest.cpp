#include "app/PlayerApp.h"
#include "tests/win/graph/VideoWindowHost.h"
#include "tests/win/support/DebugCapture.h"
#include "tests/win/support/FakeGraph.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr HRESULT kFailure = VFW_E_NOT_CONNECTED;  // 0x80040209

struct Step {
    const char* method;
    const char* call;  // as the failure message names it
};

const Step kEnterSteps[] = {
    {"IVideoWindow::get_WindowStyle", "pVW->get_WindowStyle(&m_lOrgStyle)"},
    {"IVideoWindow::get_WindowStyleEx", "pVW->get_WindowStyleEx(&m_lOrgStyleEx)"},
    {"IVideoWindow::put_Owner", "pVW->put_Owner(NULL)"},
    {"IVideoWindow::put_MessageDrain", "pVW->put_MessageDrain((OAHWND)m_hWnd)"},
    {"IVideoWindow::put_WindowStyle",
     "pVW->put_WindowStyle(m_lOrgStyle & ~(WS_BORDER|WS_CAPTION|WS_THICKFRAME))"},
    {"IVideoWindow::put_WindowStyleEx",
     "pVW->put_WindowStyleEx(m_lOrgStyleEx & ~(WS_EX_CLIENTEDGE|WS_EX_STATICEDGE|"
     "WS_EX_WINDOWEDGE|WS_EX_DLGMODALFRAME) | WS_EX_TOPMOST)"},
    {"IVideoWindow::put_Visible", "pVW->put_Visible(OATRUE)"},
    {"IVideoWindow::SetWindowPosition", "pVW->SetWindowPosition(0, 0, lScrnWidth, lScrnHeight)"},
};

const Step kLeaveSteps[] = {
    {"IVideoWindow::SetWindowPosition",
     "pVW->SetWindowPosition(0, nToolbarHeight, rect.right, rect.bottom-nToolbarHeight)"},
    {"IVideoWindow::put_Owner", "pVW->put_Owner(reinterpret_cast<OAHWND>(m_hWnd))"},
    {"IVideoWindow::put_WindowStyle", "pVW->put_WindowStyle(m_lOrgStyle)"},
    {"IVideoWindow::put_WindowStyleEx", "pVW->put_WindowStyleEx(m_lOrgStyleEx)"},
};

// A fake graph in a main window of the documented size; the video window has an edge in its
// extended style, so that every step of both directions runs.
class FullScreenTest : public ::testing::Test {
protected:
    FullScreenTest()
    {
        kit.graph->window.style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VISIBLE;
        kit.graph->window.styleEx = WS_EX_CLIENTEDGE;
        app.m_pGB = static_cast<IGraphBuilder*>(kit.graph.Get());
    }
    ~FullScreenTest() override { app.m_pGB.Reset(); }

    // Runs one direction with the step at index failing and checks what it leaves.
    void ExpectFailureAt(const Step* steps, size_t index, HRESULT (CPlayerApp::*op)())
    {
        SCOPED_TRACE(steps[index].method);
        const bool bFullScreen = app.m_bFullScreen;
        const int cursor = CursorShowCount();
        kit.graph->ClearCalls();
        kit.graph->Fail(steps[index].method, kFailure);
        DebugCapture capture;
        EXPECT_EQ(kFailure, (app.*op)());
        EXPECT_EQ(capture.Messages(), std::vector<std::string>{
                                          "FAILED(hr=0x80040209) in " +
                                          std::string(steps[index].call) + "\n"});
        std::vector<std::string> taken;
        for (size_t i = 0; i <= index; ++i)
            taken.push_back(steps[i].method);
        EXPECT_EQ(kit.graph->Methods(), taken);
        EXPECT_EQ(app.m_bFullScreen, bFullScreen);
        EXPECT_EQ(CursorShowCount(), cursor);
    }

    FakeGraphKit kit;
    CPlayerApp app;
    VideoWindowHost host{app};
};

TEST(FullScreenStepTest, AFailedEnteringStepIsReportedAndEndsEntering)
{
    for (size_t i = 0; i < std::size(kEnterSteps); ++i) {
        struct Fixture : FullScreenTest {
            void TestBody() override {}
        } f;
        f.ExpectFailureAt(kEnterSteps, i, &CPlayerApp::EnterFullScreen);
    }
}

}  // namespace
