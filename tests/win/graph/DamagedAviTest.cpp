// An AVI file cut short in its headers, against Wine's own graph manager: the open fails with
// the render's message, the graph is kept, and the clip opens after it. Wine's parsing of such
// a file now and then never returns from RenderFile (about one render in thirty on two busy
// cores; never for noise or an empty file): the open then gives up at the render bound with
// the render's message and keeps no graph, as for any render that does not end. The wedged
// pipeline stays in the process and can stall its later renders, so the test is a program of
// its own and ends there.
#include "graph/BoundedRender.h"
#include "tests/win/graph/FakePlayer.h"
#include "tests/win/support/Media.h"
#include "tests/win/support/RealPlayer.h"

#include <cstdio>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// Whether the filter named name is in the graph with its first input pin connected.
bool InGraphConnected(IGraphBuilder* pGB, const wchar_t* name) {
    ComPtr<IBaseFilter> filter;
    ComPtr<IEnumPins> pins;
    if (FAILED(pGB->FindFilterByName(name, &filter)) || FAILED(filter->EnumPins(&pins)))
        return false;
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION direction;
        if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_INPUT)
            continue;
        ComPtr<IPin> peer;
        return SUCCEEDED(pin->ConnectedTo(&peer));
    }
    return false;
}

// When the render was given up: the open's outcome for a render that does not end, and then
// the end of the process, with the test's verdict as its exit code.
void EndIfWedged(HRESULT hr, const CPlayerApp& app) {
    if (hr != kRenderTimedOut)
        return;
    EXPECT_EQ(nullptr, app.m_pGB) << "a graph still in use by the render was kept";
    EXPECT_EQ(1, RendersStillRunning());
    std::printf("Wine's RenderFile did not return on the cut file: given up at the bound\n");
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), ::testing::Test::HasFailure() ? 1 : 0);
}

class DamagedAviTest : public SharedWindowTest {};

TEST_F(DamagedAviTest, AClipCutInItsHeadersIsReportedAndTheGraphKept) {
    // Far above the tenths of a second the failing render takes on a busy machine.
    const DWORD previousBound = SetRenderBound(5000);
    {
        RealPlayer p(Host());
        const std::string path = MediaPathA("truncated.avi");
        DebugCapture capture;
        const HRESULT hr = p.Open(path);
        EndIfWedged(hr, p.app);
        EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
        EXPECT_EQ(capture.Messages(),
                  std::vector<std::string>{Failed(hr, "m_pGB->RenderFile(wFileName, NULL)")});
        EXPECT_NE(nullptr, p.app.m_pGB);
        EXPECT_EQ(PlayerWindow::TextOf(p.app.m_hWnd), path);

        EXPECT_EQ(S_OK, p.app.OnFileClose());
        EXPECT_EQ(nullptr, p.app.m_pGB);
        EXPECT_EQ(S_OK, p.Open(MediaPathA("clip.avi")));
        EXPECT_TRUE(InGraphConnected(p.app.m_pGB.Get(), L"Video Renderer"));

        // Without a Close in between, the next open tears the half-built graph down itself.
        capture.Clear();
        const HRESULT again = p.Open(path);
        EndIfWedged(again, p.app);
        EXPECT_EQ(hr, again);
        EXPECT_EQ(S_OK, p.Open(MediaPathA("clip.avi")));
        EXPECT_EQ(capture.Messages(),
                  std::vector<std::string>{Failed(hr, "m_pGB->RenderFile(wFileName, NULL)")});
        EXPECT_TRUE(InGraphConnected(p.app.m_pGB.Get(), L"Video Renderer"));
        EXPECT_EQ(p.app.m_llDuration, 6);
        EXPECT_NE(0u, p.app.m_dwGraphRegister);
    }
    SetRenderBound(previousBound);
}

}  // namespace
