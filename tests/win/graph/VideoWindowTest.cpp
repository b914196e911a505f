/*
 * Checks how the application places the video window and the picture inside it when OnSize runs.
 * The fixture puts a fake graph straight into m_pGB, so no file is opened, and supplies real
 * window handles for the layout to measure. Each test then calls OnSize and compares the
 * rectangles recorded by the fake, the result and the debug output. Tests that need a fresh graph
 * for each row swap it into m_pGB and release it again before that graph goes out of scope.
 */
#include "app/PlayerApp.h"
#include "tests/win/graph/VideoWindowHost.h"
#include "tests/win/support/DebugCapture.h"
#include "tests/win/support/FakeGraph.h"

#include <dvdmedia.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Microsoft::WRL::ComPtr;

class VideoWindowTest : public ::testing::Test {
protected:
    // Only the graph pointer is set, which is the part of an opened player that these tests rely
    // on.
    VideoWindowTest() { app.m_pGB = static_cast<IGraphBuilder*>(kit.graph.Get()); }
    ~VideoWindowTest() override { app.m_pGB.Reset(); }

    // The order of these members matters. The host holds a reference to the application and is
    // destroyed first, while the handles it clears still exist, and the kit with the graph goes
    // last.
    FakeGraphKit kit;
    CPlayerApp app;
    VideoWindowHost host{app};
};

TEST_F(VideoWindowTest, PlacesTheVideoBelowTheToolbarOverTheRestOfTheClientArea) {
    DebugCapture capture;
    EXPECT_EQ(S_OK, app.OnSize());
    // The arguments are left, top, width and height: the 26-pixel toolbar is taken off the
    // 246-pixel client area, which leaves 220.
    EXPECT_EQ(kit.graph->Last("IVideoWindow::SetWindowPosition").args,
              (std::vector<LONGLONG>{0, 26, 492, 220}));
    EXPECT_TRUE(capture.Messages().empty());
}

// The picture inside the 492 x 220 video window: centred at its display aspect, which the
// renderer's input type states in a VIDEOINFOHEADER2 or else square pixels give.
TEST_F(VideoWindowTest, PlacesThePictureAtItsDisplayAspectWithBarsBeside) {
    // The size is rounded to the nearest pixel and the margin is cut down. For 4:3, 220 * 4 / 3 =
    // 293.3 gives a width of 293, and (492 - 293) / 2 = 99.5 gives a left edge of 99. For 1920 x
    // 400 the width is the limit: 492 * 400 / 1920 = 102.5 gives a height of 103 and a top of 58.
    // That last row also has a VIDEOINFOHEADER2 with aspect 0:0, which counts as none stated.
    const struct {
        const char* name;
        long width, height;
        GUID formatType;
        DWORD aspectX, aspectY;
        std::vector<LONGLONG> picture;
    } cases[] = {
        {"4:3 pixels, none stated", 320, 240, FORMAT_VideoInfo, 0, 0, {99, 0, 293, 220}},
        {"16:9 pixels, none stated", 640, 360, FORMAT_VideoInfo, 0, 0, {50, 0, 391, 220}},
        {"4:3 pixels stated 16:9", 320, 240, FORMAT_VideoInfo2, 16, 9, {50, 0, 391, 220}},
        {"wider than the window", 1920, 400, FORMAT_VideoInfo2, 0, 0, {0, 58, 492, 103}},
    };
    // The renderer with its one input pin has to be in the graph, because the stated aspect is
    // read from the media type of that connection.
    ComPtr<FakeFilter> renderer = FakeFilter::Create(CLSID_VideoRenderer, {PINDIR_INPUT});
    ASSERT_EQ(S_OK, kit.graph->AddFilter(renderer.Get(), L"Video Renderer"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit.graph->media.videoWidth = c.width;
        kit.graph->media.videoHeight = c.height;
        renderer->connectionFormatType = c.formatType;
        // The format block has to match the format type, since the type tells the reader which
        // structure the bytes hold.
        if (c.formatType == FORMAT_VideoInfo2) {
            VIDEOINFOHEADER2 vih{};
            vih.bmiHeader.biWidth = c.width;
            vih.bmiHeader.biHeight = c.height;
            vih.dwPictAspectRatioX = c.aspectX;
            vih.dwPictAspectRatioY = c.aspectY;
            const auto* bytes = reinterpret_cast<const BYTE*>(&vih);
            renderer->connectionFormat.assign(bytes, bytes + sizeof vih);
        } else {
            // This older header has no aspect fields, so the shape can come only from the video
            // size set on the graph above.
            VIDEOINFOHEADER vih{};
            const auto* bytes = reinterpret_cast<const BYTE*>(&vih);
            renderer->connectionFormat.assign(bytes, bytes + sizeof vih);
        }
        DebugCapture capture;
        EXPECT_EQ(S_OK, app.OnSize());
        EXPECT_EQ(kit.graph->Last("IBasicVideo::SetDestinationPosition").args, c.picture);
        EXPECT_TRUE(capture.Messages().empty());
    }
    EXPECT_EQ(S_OK, kit.graph->RemoveFilter(renderer.Get()));
}

// Without a video size (no video stream, or no basic video at all) the picture is left where
// the renderer has it, and nothing is reported; a renderer whose input is not connected (a
// render that failed) is not asked at all.
TEST_F(VideoWindowTest, WithoutAVideoSizeThePictureIsLeftAlone) {
    // The count tells the rows apart: only a connected renderer and an available IBasicVideo lead
    // to the question for the size.
    const struct {
        const char* name;
        std::function<void(FakeGraph&, FakeFilter&)> arrange;
        int videoSizeAsked;
    } cases[] = {
        {"no IBasicVideo",
         [](FakeGraph& g, FakeFilter&) { g.FailQuery(IID_IBasicVideo, E_NOINTERFACE); }, 0},
        {"no video size",
         [](FakeGraph& g, FakeFilter&) {
             g.Fail("IBasicVideo::GetVideoSize", VFW_E_NOT_CONNECTED);
         },
         1},
        {"renderer not connected", [](FakeGraph&, FakeFilter& r) { r.connected = false; }, 0},
        {"no renderer", [](FakeGraph& g, FakeFilter& r) { g.RemoveFilter(&r); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Arranged failures stay with a graph, and a disconnected renderer stays disconnected, so
        // every row gets new ones.
        FakeGraphKit other;
        ComPtr<FakeFilter> renderer = FakeFilter::Create(CLSID_VideoRenderer, {PINDIR_INPUT});
        ASSERT_EQ(S_OK, other.graph->AddFilter(renderer.Get(), L"Video Renderer"));
        app.m_pGB = static_cast<IGraphBuilder*>(other.graph.Get());
        c.arrange(*other.graph.Get(), *renderer.Get());
        DebugCapture capture;
        EXPECT_EQ(S_OK, app.OnSize());
        EXPECT_EQ(other.graph->Count("IBasicVideo::GetVideoSize"), c.videoSizeAsked);
        EXPECT_EQ(other.graph->Count("IBasicVideo::SetDestinationPosition"), 0);
        EXPECT_TRUE(capture.Messages().empty());
        // The application must let go of this graph before the row's kit is destroyed.
        app.m_pGB.Reset();
        other.graph->RemoveFilter(renderer.Get());
    }
}

// Full screen counts as success and not as an error, but the graph must see no call at all.
TEST_F(VideoWindowTest, LeavesTheVideoAloneInFullScreen) {
    app.m_bFullScreen = true;
    EXPECT_EQ(S_OK, app.OnSize());
    EXPECT_TRUE(kit.graph->Calls().empty());
}

TEST_F(VideoWindowTest, WithoutAGraphDoesNothing) {
    app.m_pGB.Reset();
    DebugCapture capture;
    // A missing graph gives E_ABORT in silence, unlike in the transport commands, which report the
    // cancelled open.
    EXPECT_EQ(E_ABORT, app.OnSize());
    EXPECT_TRUE(capture.Messages().empty());
}

TEST_F(VideoWindowTest, EachFailureIsReportedAndReturned) {
    // A query can succeed and still hand back a null pointer, so the result code alone is not
    // enough: that row expects S_OK with no message. With the toolbar handle null, GetWindowRect
    // fails with error 1400, which is ERROR_INVALID_WINDOW_HANDLE, and it comes back wrapped as an
    // HRESULT.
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
    // One row clears the toolbar handle, so it is kept here and put back after each row for the
    // next one to measure.
    const HWND hToolbar = app.m_hToolbar;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeGraphKit failing;
        app.m_pGB = static_cast<IGraphBuilder*>(failing.graph.Get());
        c.arrange(app, *failing.graph.Get());
        DebugCapture capture;
        EXPECT_EQ(c.result, app.OnSize());
        EXPECT_EQ(capture.Messages(), c.messages);
        app.m_pGB.Reset();
        app.m_hToolbar = hToolbar;
    }
}

}  // namespace
