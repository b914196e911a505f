/*
 * Closes an opened fake graph through OnFileClose and checks what is returned, reported, released
 * and left on the window. A failed interface query ends the close with the graph still held, while
 * a failed call on an interface is only reported and the close goes on to release everything. The
 * table-driven tests open a fresh player per case, arrange the failure after the open and capture
 * messages from the close alone. The last test does without a window and lets the application
 * object's destructor do the closing.
 */
#include "tests/win/graph/FakePlayer.h"

#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Arrange = std::function<void(FakeGraph&)>;

// One failure on the way through the close. The messages are compared whole, so a failure that set
// off a second report would not match.
struct CloseFailure {
    const char* name;
    Arrange arrange;
    HRESULT result;
    std::vector<std::string> messages;
    bool released;  // the graph, the grabber and the registration are gone
};

class FileCloseTest : public SharedWindowTest {};

TEST_F(FileCloseTest, EachStepReportsAndReturnsOrCarriesOn) {
    const auto fail = [](const char* method) {
        return [=](FakeGraph& g) { g.Fail(method, E_FAIL); };
    };
    const auto failQuery = [](REFIID iid) {
        // The returned lambda runs after this one has ended, so it carries an IID of its own
        // rather than a reference to the caller's.
        const IID copy = iid;
        return [=](FakeGraph& g) { g.FailQuery(copy, E_NOINTERFACE); };
    };
    // The query cases expect their own error and released false; the call cases expect S_OK and
    // released true. Both kinds expect a single message.
    const CloseFailure cases[] = {
        {"no media control",
         failQuery(IID_IMediaControl),
         E_NOINTERFACE,
         {Failed(E_NOINTERFACE, "m_pGB->QueryInterface(IID_IMediaControl, (void **)&pMC)")},
         false},
        {"stop fails", fail("IMediaControl::Stop"), S_OK, {Failed(E_FAIL, "pMC->Stop()")}, true},
        {"no events",
         failQuery(IID_IMediaEventEx),
         E_NOINTERFACE,
         {Failed(E_NOINTERFACE, "m_pGB->QueryInterface(IID_IMediaEventEx, (void **)&pME)")},
         false},
        {"event window kept",
         fail("IMediaEventEx::SetNotifyWindow"),
         S_OK,
         {Failed(E_FAIL, "pME->SetNotifyWindow(NULL, WM_GRAPHNOTIFY, 0)")},
         true},
        {"no video window",
         failQuery(IID_IVideoWindow),
         E_NOINTERFACE,
         {Failed(E_NOINTERFACE, "m_pGB->QueryInterface(IID_IVideoWindow, (void **)&pVW)")},
         false},
        {"not hidden",
         fail("IVideoWindow::put_Visible"),
         S_OK,
         {Failed(E_FAIL, "pVW->put_Visible(OAFALSE)")},
         true},
        {"not un-owned",
         fail("IVideoWindow::put_Owner"),
         S_OK,
         {Failed(E_FAIL, "pVW->put_Owner(NULL)")},
         true},
    };
    for (const CloseFailure& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlayer p(Host());
        ASSERT_EQ(S_OK, p.Open());
        // Arranged after the open, so that the failure can only meet the close.
        c.arrange(p.graph());
        DebugCapture capture;
        EXPECT_EQ(c.result, p.app.OnFileClose());
        EXPECT_EQ(capture.Messages(), c.messages);
        // After an early return the three are still held together; the player's destructor then
        // revokes the registration and drops them.
        EXPECT_EQ(c.released, p.app.m_pGB == nullptr);
        EXPECT_EQ(c.released, p.app.m_pSG == nullptr);
        EXPECT_EQ(c.released, p.app.m_dwGraphRegister == 0);
        EXPECT_EQ(PlayerWindow::TextOf(p.app.m_hWnd), c.released ? "Marvolet" : kPath);
    }
}

TEST_F(FileCloseTest, TearsDownInOrderAndClearsTheDisplay) {
    FakePlayer p(Host());
    p.graph().media.duration = 60 * kUnitsPerSecond;
    ASSERT_EQ(S_OK, p.Open());
    ASSERT_EQ(S_OK, p.app.OnPlay());
    for (int i = 0; i < 5; ++i)
        p.app.OnTimer();
    // A thumb off zero is needed here, or the zero expected after the close would prove nothing.
    ASSERT_EQ(SliderPos(p.app.m_hSeekBar), 5);
    p.graph().ClearCalls();
    DebugCapture capture;

    EXPECT_EQ(S_OK, p.app.OnFileClose());

    EXPECT_EQ(capture.Messages(), std::vector<std::string>{});
    // The shared audio renderer comes out of the graph last, so that it outlives it.
    EXPECT_EQ(p.graph().Methods(),
              (std::vector<std::string>{"IMediaControl::Stop", "IMediaEventEx::SetNotifyWindow",
                                        "IVideoWindow::put_Visible", "IVideoWindow::put_Owner",
                                        "IGraphBuilder::FindFilterByName",
                                        "IGraphBuilder::RemoveFilter"}));
    EXPECT_EQ(p.graph().Last("IGraphBuilder::RemoveFilter").text, L"Default DirectSound Device");
    EXPECT_EQ(p.graph().Last("IMediaEventEx::SetNotifyWindow").args,
              (std::vector<LONGLONG>{0, WM_GRAPHNOTIFY, 0}));
    EXPECT_EQ(p.graph().window.visible, OAFALSE);
    EXPECT_EQ(p.graph().window.owner, 0);
    EXPECT_EQ(nullptr, p.app.m_pGB);
    EXPECT_EQ(nullptr, p.app.m_pSG);
    EXPECT_EQ(0u, p.app.m_dwGraphRegister);
    EXPECT_EQ(PlayerWindow::TextOf(p.app.m_hWnd), "Marvolet");

    EXPECT_FALSE(ClockTimerRuns(p.app.m_hWnd));
    EXPECT_EQ(PlayerWindow::TextOf(p.app.m_hTitleLabel), "");
    EXPECT_EQ(PlayerWindow::TextOf(p.app.m_hTimeLabel), "");
    EXPECT_EQ(PlayerWindow::TextOf(p.app.m_hLengthLabel), "");
    EXPECT_EQ(SliderPos(p.app.m_hSeekBar), 0);
    EXPECT_EQ(SliderMax(p.app.m_hSeekBar), 0);
    EXPECT_EQ(p.app.m_llSeekPos, 0);

    // Nothing left to close: no message, and the caption stays as it is.
    SetWindowTextA(p.app.m_hWnd, "elsewhere");
    // The caption set above is one that the close does not write, so a second reset to the
    // program's name would show up.
    EXPECT_EQ(E_ABORT, p.app.OnFileClose());
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{});
    EXPECT_EQ(PlayerWindow::TextOf(p.app.m_hWnd), "elsewhere");
}

TEST_F(FileCloseTest, ClosingInFullScreenShowsTheCursorAgain) {
    struct Case {
        const char* name;
        const char* failing;  // a method of LeaveFullScreen that fails, or nullptr
        std::vector<std::string> messages;
    };
    // A failed step of leaving is reported twice, by the step and by the close that called it, and
    // the close still succeeds.
    const Case cases[] = {
        {"full screen left", nullptr, {}},
        {"full screen not left",
         "IVideoWindow::put_WindowStyle",
         {Failed(E_FAIL, "pVW->put_WindowStyle(m_lOrgStyle)"),
          Failed(E_FAIL, "LeaveFullScreen()")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlayer p(Host());
        ASSERT_EQ(S_OK, p.Open());
        // Taken before the hiding below. If it is 0, the hiding makes it -1, and the close has to
        // bring it back to 0 in both cases.
        const int shown = CursorShowCount();
        // As full screen leaves it: the cursor hidden once, the styles saved.
        ShowCursor(FALSE);
        p.app.m_bFullScreen = true;
        p.app.m_lOrgStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
        if (c.failing)
            p.graph().Fail(c.failing, E_FAIL);
        p.graph().ClearCalls();
        DebugCapture capture;
        EXPECT_EQ(S_OK, p.app.OnFileClose());
        // Some Wine builds refuse the foreground to a window of a test program.
        std::vector<std::string> messages;
        for (const std::string& m : capture.Messages())
            if (m.rfind("ERROR: SetForegroundWindow()", 0) != 0)
                messages.push_back(m);
        EXPECT_EQ(messages, c.messages);
        EXPECT_FALSE(p.app.m_bFullScreen);
        EXPECT_EQ(CursorShowCount(), shown);
        // This is the first step of leaving full screen, so the leaving comes before the graph is
        // stopped.
        EXPECT_EQ(p.graph().Calls().at(0).method, "IVideoWindow::SetWindowPosition");
        EXPECT_EQ(nullptr, p.app.m_pGB);
    }
}

// At exit the message loop has ended and the main window is gone when the application object
// closes what is still open.
TEST(FileCloseAtExitTest, TheApplicationObjectClosesItsGraphWhenDestroyed) {
    // Outside the inner block, so that the fake can still be read after the application object has
    // gone.
    FakeGraphKit kit;
    DWORD dwCookie = 0;
    {
        CPlayerApp app;
        app.m_pGB = static_cast<IGraphBuilder*>(kit.graph.Get());
        app.m_pSG = static_cast<IBaseFilter*>(kit.grabber.Get());
        ASSERT_EQ(S_OK, RegisterGraphInRot(app.m_pGB.Get(), &app.m_dwGraphRegister));
        // Kept apart, since the field dies with the object and the table is asked about it below.
        dwCookie = app.m_dwGraphRegister;
    }
    // No filter calls here, unlike the close with a window: this object was never given a shared
    // audio renderer.
    EXPECT_EQ(kit.graph->Methods(),
              (std::vector<std::string>{"IMediaControl::Stop", "IMediaEventEx::SetNotifyWindow",
                                        "IVideoWindow::put_Visible", "IVideoWindow::put_Owner"}));
    // The entry went with the graph: revoking it again finds nothing.
    ASSERT_HRESULT_SUCCEEDED(CoInitialize(nullptr));
    {
        // The inner block makes the pointer release the table before CoUninitialize runs.
        Microsoft::WRL::ComPtr<IRunningObjectTable> rot;
        ASSERT_HRESULT_SUCCEEDED(GetRunningObjectTable(0, &rot));
        EXPECT_HRESULT_FAILED(rot->Revoke(dwCookie));
    }
    CoUninitialize();
}

}  // namespace
