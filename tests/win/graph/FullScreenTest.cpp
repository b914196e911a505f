/*
 * Checks that OnFullScreen takes the video window to full screen and back, and what is left when a
 * call on the way fails. The first half runs on a fake graph that records calls and can fail a
 * chosen one; the step tables give both the expected call order and, through FailuresOf and
 * ExpectFailure, one failure case per step. The second half renders a clip in Wine's own graph and
 * reads real windows and screen pixels. The cursor's show count outlives a single test, so tests
 * that end in full screen must give it back.
 */
#include "app/PlayerApp.h"
#include "graph/ComFactory.h"
#include "res/resource.h"
#include "tests/win/graph/VideoWindowHost.h"
#include "tests/win/support/DebugCapture.h"
#include "tests/win/support/FakeGraph.h"
#include "tests/win/support/Media.h"
#include "tests/win/support/PlayerWindow.h"

#include <qedit.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Microsoft::WRL::ComPtr;

constexpr HRESULT kFailure = VFW_E_NOT_CONNECTED;  // 0x80040209

// A child video window with frame and edge bits for full screen to take off and give back,
// and one bit of each kind that it keeps.
constexpr long kChildStyle =
    WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VISIBLE | WS_CAPTION | WS_THICKFRAME;
// WS_CHILD gives way to WS_POPUP here, although the mask in the put_WindowStyle call names only
// border, caption and thick frame.
constexpr long kFullScreenStyle = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VISIBLE;
constexpr long kChildStyleEx = WS_EX_CLIENTEDGE | WS_EX_WINDOWEDGE | WS_EX_ACCEPTFILES;
// WS_EX_TOPMOST is not expected on the fake window even though the call asks for it; the platform
// test looks for that bit on a real window.
constexpr long kFullScreenStyleEx = WS_EX_ACCEPTFILES;

// One call of the sequence: method is the name the fake records and fails by, call the source text
// that a failure message must repeat exactly.
struct Step {
    const char* method;
    const char* call;  // as the failure message names it
};

// In call order, which the failure cases rely on: the calls before a failed step are the rows
// above it. Both styles are read before anything changes, because leaving writes them back.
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

// No put_MessageDrain here: leaving keeps the drain that entering set. The styles come last, from
// the values saved on entering.
const Step kLeaveSteps[] = {
    {"IVideoWindow::SetWindowPosition",
     "pVW->SetWindowPosition(0, nToolbarHeight, rect.right, rect.bottom-nToolbarHeight)"},
    {"IVideoWindow::put_Owner", "pVW->put_Owner(reinterpret_cast<OAHWND>(m_hWnd))"},
    {"IVideoWindow::put_WindowStyle", "pVW->put_WindowStyle(m_lOrgStyle)"},
    {"IVideoWindow::put_WindowStyleEx", "pVW->put_WindowStyleEx(m_lOrgStyleEx)"},
};

// The names of the first count steps, by default the whole table; count must not exceed N, as
// nothing checks it.
template <size_t N>
std::vector<std::string> MethodsOf(const Step (&steps)[N], size_t count = N) {
    std::vector<std::string> methods;
    for (size_t i = 0; i < count; ++i)
        methods.push_back(steps[i].method);
    return methods;
}

// A vector, so that one comparison covers all four numbers and a mismatch prints them.
std::vector<long> PositionOf(const FakeGraph::Window& w) {
    return {w.left, w.top, w.width, w.height};
}

std::vector<long> PictureOf(const FakeGraph::Window& w) {
    return {w.destLeft, w.destTop, w.destWidth, w.destHeight};
}

// The video window's calls, without the picture's placement in it (PictureOf).
std::vector<std::string> WindowMethods(FakeGraph& g) {
    std::vector<std::string> methods;
    // rfind from position 0 can match only at the start, so this keeps names by prefix.
    for (const std::string& m : g.Methods())
        if (m.rfind("IVideoWindow::", 0) == 0)
            methods.push_back(m);
    return methods;
}

// The fake graph's video window as the open sequence leaves it, in a main window of
// 492 x 246 client pixels with a 26-pixel toolbar.
struct FakeVideo {
    // The members are built before this body runs, so the main window handle is read after host
    // has been set up on app.
    FakeVideo() {
        FakeGraph::Window& w = kit.graph->window;
        w.owner = reinterpret_cast<OAHWND>(app.m_hWnd);
        w.style = kChildStyle;
        w.styleEx = kChildStyleEx;
        w.visible = OATRUE;
        // The area below the toolbar: 246 - 26 = 220 pixels high, over the full width of 492.
        w.left = 0, w.top = 26, w.width = 492, w.height = 220;
        // A connected renderer: the picture is placed only in a graph that renders video.
        EXPECT_EQ(S_OK, kit.graph->AddFilter(renderer.Get(), L"Video Renderer"));
        app.m_pGB = static_cast<IGraphBuilder*>(kit.graph.Get());
    }
    // Takes the graph from the app and the renderer from the graph before the members go, so no
    // reference is left when the kit is destroyed.
    ~FakeVideo() {
        app.m_pGB.Reset();
        EXPECT_EQ(S_OK, kit.graph->RemoveFilter(renderer.Get()));
    }
    FakeGraph& Graph() { return *kit.graph.Get(); }

    // Declared first and so destroyed last, after the renderer and the app that refer to its
    // graph.
    FakeGraphKit kit;
    ComPtr<FakeFilter> renderer = FakeFilter::Create(CLSID_VideoRenderer, {PINDIR_INPUT});
    CPlayerApp app;
    VideoWindowHost host{app};
};

TEST(FullScreenTest, EnteringAndLeavingGivesTheVideoWindowBackExactlyAsItWas) {
    FakeVideo v;
    // A 16:9 picture: bars above and below it on the screen, beside it in the 492 x 220 area.
    v.Graph().media.videoWidth = 640;
    v.Graph().media.videoHeight = 360;
    // A reference, not a copy: the checks below see the window as it is after each toggle.
    const FakeGraph::Window& w = v.Graph().window;
    const OAHWND main = reinterpret_cast<OAHWND>(v.app.m_hWnd);
    const int cursor = CursorShowCount();
    DebugCapture capture;

    EXPECT_EQ(1, v.app.OnFullScreen());
    EXPECT_TRUE(v.app.m_bFullScreen);
    EXPECT_EQ(WindowMethods(v.Graph()), MethodsOf(kEnterSteps));
    EXPECT_EQ(w.owner, 0);
    EXPECT_EQ(w.drain, main);
    EXPECT_EQ(w.style, kFullScreenStyle);
    EXPECT_EQ(w.styleEx, kFullScreenStyleEx);
    EXPECT_EQ(w.visible, OATRUE);
    const long cx = GetSystemMetrics(SM_CXSCREEN);
    const long cy = GetSystemMetrics(SM_CYSCREEN);
    EXPECT_EQ(PositionOf(w), (std::vector<long>{0, 0, cx, cy}));
    // Nine sixteenths of the width, rounded to nearest. On a 1024 x 768 screen: (9216 + 8) / 16 =
    // 576, with the top at (768 - 576) / 2 = 96. This holds for screens no wider than 16:9; on a
    // wider one the bars would be at the sides.
    const long pictureHeight = (cx * 9 + 8) / 16;
    EXPECT_EQ(PictureOf(w), (std::vector<long>{0, (cy - pictureHeight) / 2, cx, pictureHeight}));
    EXPECT_EQ(CursorShowCount(), cursor - 1);

    // Forgets the entering calls, so the next comparison sees the leaving ones alone.
    v.Graph().ClearCalls();
    EXPECT_EQ(1, v.app.OnFullScreen());
    EXPECT_FALSE(v.app.m_bFullScreen);
    EXPECT_EQ(WindowMethods(v.Graph()), MethodsOf(kLeaveSteps));
    EXPECT_EQ(w.owner, main);
    EXPECT_EQ(w.drain, main) << "the message drain stays";
    EXPECT_EQ(w.style, kChildStyle);
    EXPECT_EQ(w.styleEx, kChildStyleEx);
    EXPECT_EQ(PositionOf(w), (std::vector<long>{0, 26, 492, 220}));
    // The height limits the picture here: 220 * 16 / 9 is 391 after rounding, and (492 - 391) / 2
    // gives 50 on the left.
    EXPECT_EQ(PictureOf(w), (std::vector<long>{50, 0, 391, 220}));
    EXPECT_EQ(CursorShowCount(), cursor);
    EXPECT_TRUE(capture.Messages().empty());
}

// One way for OnFullScreen to fail: arrange sets it up on the graph, the rest is what must come of
// it. Empty messages mean that nothing may be reported.
struct Failure {
    std::string name;
    std::function<void(FakeGraph&)> arrange;
    HRESULT result;
    std::vector<std::string> messages;
    std::vector<std::string> taken;  // the calls made, the failed one last
};

// The common start's failures, then each step's, in order.
template <size_t N>
std::vector<Failure> FailuresOf(const Step (&steps)[N]) {
    // Both cases end before the video window is reached, so no call on it is expected. A query
    // without a pointer gives E_FAIL and no message, as no call reported a failure code.
    std::vector<Failure> cases = {
        {"query fails",
         [](FakeGraph& g) { g.FailQuery(IID_IVideoWindow, E_NOINTERFACE); },
         E_NOINTERFACE,
         {"FAILED(hr=0x80004002) in m_pGB->QueryInterface(IID_IVideoWindow, (void **)&pVW)\n"},
         {}},
        {"query yields nothing",
         [](FakeGraph& g) { g.QueryYieldsNothing(IID_IVideoWindow); },
         E_FAIL,
         {},
         {}},
    };
    for (size_t i = 0; i < N; ++i) {
        const std::string method = steps[i].method;
        // The failed call is recorded too, hence i + 1. For put_Owner on entering, i is 2 and
        // three calls are expected; for put_WindowStyleEx, i is 5 and the six calls are followed
        // by the read added below.
        std::vector<std::string> taken = MethodsOf(steps, i + 1);
        // A failed extended-style write is checked against the style the window has now.
        if (method == "IVideoWindow::put_WindowStyleEx")
            taken.push_back("IVideoWindow::get_WindowStyleEx");
        // The lambda captures method by value, because it runs long after this pass of the loop
        // has ended.
        cases.push_back({method,
                         [method](FakeGraph& g) { g.Fail(method, kFailure); },
                         kFailure,
                         {"FAILED(hr=0x80040209) in " + std::string(steps[i].call) + "\n"},
                         taken});
    }
    return cases;
}

// F with a failing step: reported, the operation ends there, the flag and the cursor stay.
void ExpectFailure(FakeVideo& v, const Failure& c) {
    SCOPED_TRACE(c.name);
    // Taken before the call rather than assumed, so the same check serves entering, where the flag
    // is false, and leaving, where it is true.
    const bool bFullScreen = v.app.m_bFullScreen;
    const int cursor = CursorShowCount();
    // Cleared before the failure is arranged, so calls from an earlier successful entering do not
    // count as taken.
    v.Graph().ClearCalls();
    c.arrange(v.Graph());
    DebugCapture capture;
    EXPECT_EQ(c.result, v.app.OnFullScreen());
    EXPECT_EQ(capture.Messages(), c.messages);
    EXPECT_EQ(WindowMethods(v.Graph()), c.taken);
    EXPECT_EQ(v.app.m_bFullScreen, bFullScreen);
    EXPECT_EQ(CursorShowCount(), cursor);
}

TEST(FullScreenTest, AFailedStepOfEnteringIsReportedAndEndsIt) {
    for (const Failure& c : FailuresOf(kEnterSteps)) {
        // A new graph and window for each case, since a failed step leaves the window half changed
        // and the failure arranged.
        FakeVideo v;
        ExpectFailure(v, c);
    }
}

TEST(FullScreenTest, AFailedStepOfLeavingIsReportedAndEndsIt) {
    for (const Failure& c : FailuresOf(kLeaveSteps)) {
        FakeVideo v;
        // Entering has to succeed before the failure is arranged: put_Owner, both style writes and
        // SetWindowPosition are in both tables and would otherwise fail on the way in.
        ASSERT_EQ(1, v.app.OnFullScreen());
        ExpectFailure(v, c);
        ShowCursor(TRUE);  // still full screen: give back the cursor the entering took
    }
}

TEST(FullScreenTest, WithoutAGraphTheFKeyDoesNothingAndPrintsNothing) {
    // The flag is set by hand, as no graph exists to enter full screen with; it must survive both
    // the direct call and the key.
    for (bool bFullScreen : {false, true}) {
        SCOPED_TRACE(bFullScreen ? "full screen" : "windowed");
        CPlayerApp app;
        app.m_bFullScreen = bFullScreen;
        const int cursor = CursorShowCount();
        DebugCapture capture;
        EXPECT_EQ(E_ABORT, app.OnFullScreen());
        app.OnKeyUp('F', 0);
        EXPECT_EQ(app.m_bFullScreen, bFullScreen);
        EXPECT_EQ(CursorShowCount(), cursor);
        EXPECT_TRUE(capture.Messages().empty());
    }
}

// --- Against Wine's own graph ----------------------------------------------------------

#define EXPECT_OK(call) EXPECT_HRESULT_SUCCEEDED(call) << #call

// clip.avi rendered into app.m_pGB as the player's open does: a Sample Grabber set to RGB24 and
// the GDI renderer are in the graph before rendering; its video window becomes a child of the
// main window, placed by OnSize.
ComPtr<IGraphBuilder> RenderClipInto(CPlayerApp& app) {
    ComPtr<IGraphBuilder> pGB;
    ComPtr<IBaseFilter> pSG, pVR;
    ComPtr<ISampleGrabber> pGrabber;
    ComPtr<IVideoWindow> pVW;
    EXPECT_OK(
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&pGB)));
    // EXPECT_OK records a failure but goes on, so a missing graph has to be caught before it is
    // used.
    if (!pGB)
        return nullptr;
    // The app holds one reference and the caller gets another, so the graph lives until both are
    // released.
    app.m_pGB = pGB;
    EXPECT_OK(CoCreateInstance(CLSID_Z907_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER,
                               IID_PPV_ARGS(&pSG)));
    EXPECT_OK(pGB->AddFilter(pSG.Get(), L"SampleGrabber"));
    EXPECT_OK(pSG.As(&pGrabber));
    // Set before rendering, since the grabber's type decides which connection it accepts. Only the
    // major type and subtype are given; the zeroed rest leaves the format open.
    AM_MEDIA_TYPE mt{};
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = MEDIASUBTYPE_RGB24;
    EXPECT_OK(pGrabber->SetMediaType(&mt));
    EXPECT_OK(pGrabber->SetBufferSamples(TRUE));
    EXPECT_OK(
        CoCreateInstance(CLSID_VideoRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&pVR)));
    // Added before RenderFile, which tries the filters already in the graph before it creates
    // others.
    EXPECT_OK(pGB->AddFilter(pVR.Get(), L"Video Renderer"));
    EXPECT_OK(pGB->RenderFile(MediaPathW("clip.avi").c_str(), nullptr));
    EXPECT_OK(pGB->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(pVW.GetAddressOf())));
    EXPECT_OK(pVW->put_Owner(reinterpret_cast<OAHWND>(app.m_hWnd)));
    EXPECT_OK(pVW->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
    EXPECT_OK(app.OnSize());
    return pGB;
}

// The main window's one child besides the toolbar.
HWND VideoChildOf(const CPlayerApp& app) {
    // Stays null when there is no video window; with several, the test fails and the last one
    // found is returned.
    HWND hVideo = nullptr;
    for (HWND h = GetWindow(app.m_hWnd, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
        if (h == app.m_hToolbar)
            continue;
        EXPECT_EQ(nullptr, hVideo) << "more than one video window";
        hVideo = h;
    }
    return hVideo;
}

// A window's rectangle in hParent's client coordinates (screen coordinates for no parent).
RECT PlaceOf(HWND hWnd, HWND hParent) {
    RECT rect{};
    EXPECT_TRUE(GetWindowRect(hWnd, &rect));
    // Maps the rectangle as two points, its corners. With a null hParent both sides are screen
    // coordinates and nothing changes.
    MapWindowPoints(nullptr, hParent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

std::vector<LONG> Numbers(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// Wide limits, as the colours need not come out exact: (200, 40, 40) is red, white is not. A
// failed GetPixel returns CLR_INVALID, whose parts are all 255, so it counts as neither colour.
bool IsRed(COLORREF c) { return GetRValue(c) > 160 && GetGValue(c) < 96 && GetBValue(c) < 96; }

bool IsBlue(COLORREF c) { return GetBValue(c) > 160 && GetRValue(c) < 96 && GetGValue(c) < 96; }

// Waits (pumping this thread's messages, which paint the video window) until the screen shows
// the clip's picture, red over blue, over its whole height; false after 10 s.
bool ScreenShowsTheClip(int cx, int cy) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        HDC hdc = GetDC(nullptr);
        // Four points down the middle column, two in each half: on a screen 768 high, rows 96 and
        // 288 must be red, 480 and 672 blue. A picture that stops short or sits off centre misses
        // some of them.
        const bool shown = hdc && IsRed(GetPixel(hdc, cx / 2, cy / 8)) &&
                           IsRed(GetPixel(hdc, cx / 2, cy * 3 / 8)) &&
                           IsBlue(GetPixel(hdc, cx / 2, cy * 5 / 8)) &&
                           IsBlue(GetPixel(hdc, cx / 2, cy * 7 / 8));
        if (hdc)
            ReleaseDC(nullptr, hdc);
        if (shown)
            return true;
        if (GetTickCount() - start > 10000)
            return false;
        // Sleeps until a message arrives or 50 ms pass, so the screen is looked at again even when
        // no message comes.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
}

TEST(FullScreenPlatformTest, TheVideoCoversTheScreenAndComesBackBelowTheToolbar) {
    CPlayerApp app;
    PlayerWindow window(app);
    ComPtr<IGraphBuilder> pGB = RenderClipInto(app);
    ASSERT_TRUE(pGB);
    const HWND hVideo = VideoChildOf(app);
    ASSERT_NE(nullptr, hVideo);
    // Read from the window after rendering, because leaving must restore exactly these bits,
    // whatever the renderer chose.
    const LONG style = GetWindowLongA(hVideo, GWL_STYLE);
    const LONG styleEx = GetWindowLongA(hVideo, GWL_EXSTYLE);
    RECT client{};
    ASSERT_TRUE(GetClientRect(app.m_hWnd, &client));
    const int toolbar = window.ToolbarHeight();
    const std::vector<LONG> belowToolbar = {0, toolbar, client.right, client.bottom};
    ASSERT_EQ(Numbers(PlaceOf(hVideo, app.m_hWnd)), belowToolbar);
    const int cursor = CursorShowCount();
    DebugCapture capture;

    EXPECT_EQ(1, app.OnFullScreen());
    EXPECT_TRUE(app.m_bFullScreen);
    EXPECT_EQ(GetAncestor(hVideo, GA_PARENT), GetDesktopWindow()) << "a top-level window";
    EXPECT_TRUE(IsWindowVisible(hVideo));
    const LONG fullStyle = GetWindowLongA(hVideo, GWL_STYLE);
    // Equal to WS_POPUP only if the other bits in the mask are all clear.
    EXPECT_EQ(fullStyle & (WS_CHILD | WS_POPUP | WS_BORDER | WS_CAPTION | WS_THICKFRAME), WS_POPUP);
    EXPECT_TRUE(GetWindowLongA(hVideo, GWL_EXSTYLE) & WS_EX_TOPMOST);
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    EXPECT_EQ(Numbers(PlaceOf(hVideo, nullptr)), (std::vector<LONG>{0, 0, cx, cy}));
    // WindowFromPoint may return a child window, so its top-level ancestor is compared.
    EXPECT_EQ(GetAncestor(WindowFromPoint(POINT{cx / 2, cy / 2}), GA_ROOT), hVideo)
        << "the video is what the screen shows";
    EXPECT_EQ(CursorShowCount(), cursor - 1);
    ComPtr<IMediaControl> pMC;
    EXPECT_OK(pGB->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(pMC.GetAddressOf())));
    // Pausing makes the renderer show a still frame to sample. The state change may finish later,
    // which is why the screen is polled and a success code other than S_OK passes.
    EXPECT_OK(pMC->Pause());
    EXPECT_TRUE(ScreenShowsTheClip(cx, cy)) << "the paused frame fills the screen";
    EXPECT_OK(pMC->Stop());

    EXPECT_EQ(1, app.OnFullScreen());
    EXPECT_FALSE(app.m_bFullScreen);
    EXPECT_EQ(GetAncestor(hVideo, GA_PARENT), app.m_hWnd);
    EXPECT_EQ(GetWindowLongA(hVideo, GWL_STYLE), style);
    EXPECT_EQ(GetWindowLongA(hVideo, GWL_EXSTYLE), styleEx);
    EXPECT_EQ(Numbers(PlaceOf(hVideo, app.m_hWnd)), belowToolbar);
    EXPECT_EQ(CursorShowCount(), cursor);
    EXPECT_TRUE(capture.Messages().empty());

    ComPtr<IVideoWindow> pVW;
    EXPECT_OK(pGB->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(pVW.GetAddressOf())));
    // Hidden and detached from its owner before the graph is released. The local references go
    // before the main window does, as window was declared ahead of them.
    EXPECT_OK(pVW->put_Visible(OAFALSE));
    EXPECT_OK(pVW->put_Owner(0));
    app.m_pGB.Reset();
}

// Esc and Exit quit from full screen by leaving it first: the video window goes with the main
// window as its child, and the cursor is shown again; no window of the player is left covering
// the screen for the graph's close after the message loop.
TEST(FullScreenPlatformTest, QuittingFromFullScreenLeavesItFirst) {
    const struct {
        const char* name;
        std::function<void(CPlayerApp&)> quit;
    } cases[] = {
        {"Esc released", [](CPlayerApp& app) { app.OnKeyUp(VK_ESCAPE, 0); }},
        {"Exit command", [](CPlayerApp& app) { app.OnCommand(app.m_hWnd, IDM_EXIT, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPlayerApp app;
        PlayerWindow window(app);
        ComPtr<IGraphBuilder> pGB = RenderClipInto(app);
        ASSERT_TRUE(pGB);
        const HWND hVideo = VideoChildOf(app);
        ASSERT_NE(nullptr, hVideo);
        const int cursor = CursorShowCount();
        DebugCapture capture;
        ASSERT_EQ(1, app.OnFullScreen());
        // Makes sure the video really is a top-level window first; otherwise its end together with
        // the main window would prove nothing.
        ASSERT_EQ(GetAncestor(hVideo, GA_PARENT), GetDesktopWindow());

        // Kept apart from the app, so that the handle can still be tested after quitting.
        const HWND hMain = app.m_hWnd;
        c.quit(app);
        window.Gone();
        EXPECT_FALSE(IsWindow(hMain));
        // Destroying a window destroys its children, so this shows that the video was a child
        // again by then.
        EXPECT_FALSE(IsWindow(hVideo)) << "the video window outlived the main window";
        EXPECT_FALSE(app.m_bFullScreen);
        EXPECT_EQ(CursorShowCount(), cursor);
        EXPECT_EQ(capture.Messages(), std::vector<std::string>{});
        app.m_pGB.Reset();
    }
}

}  // namespace
