// The open and close sequences against Wine's own graph manager and the generated clips.
#include "tests/win/graph/FakePlayer.h"
#include "tests/win/support/Media.h"
#include "tests/win/support/MessagePump.h"
#include "tests/win/support/RealPlayer.h"

#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// Whether the filter named name is in the graph with its first input pin connected.
bool InGraphConnected(IGraphBuilder* pGB, const wchar_t* name) {
    ComPtr<IBaseFilter> filter;
    if (FAILED(pGB->FindFilterByName(name, &filter)))
        return false;
    ComPtr<IEnumPins> pins;
    EXPECT_HRESULT_SUCCEEDED(filter->EnumPins(&pins));
    ComPtr<IPin> pin;
    while (pins && pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION direction;
        EXPECT_HRESULT_SUCCEEDED(pin->QueryDirection(&direction));
        if (direction != PINDIR_INPUT)
            continue;
        ComPtr<IPin> peer;
        return SUCCEEDED(pin->ConnectedTo(&peer));
    }
    return false;
}

bool InGraph(IGraphBuilder* pGB, const wchar_t* name) {
    ComPtr<IBaseFilter> filter;
    return SUCCEEDED(pGB->FindFilterByName(name, &filter));
}

class RealGraphTest : public SharedWindowTest {};

TEST_F(RealGraphTest, ClipOpensThroughTheGrabberAndTheGdiRenderer) {
    RealPlayer p(Host());
    const std::string path = MediaPathA("clip.avi");
    DebugCapture capture;
    ASSERT_EQ(S_OK, p.Open(path));
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{});

    IGraphBuilder* graph = p.app.m_pGB.Get();
    EXPECT_TRUE(InGraphConnected(graph, L"SampleGrabber"));
    EXPECT_TRUE(InGraphConnected(graph, L"Video Renderer"));
    ComPtr<IBaseFilter> renderer;
    ASSERT_HRESULT_SUCCEEDED(graph->FindFilterByName(L"Video Renderer", &renderer));
    CLSID clsid{};
    EXPECT_HRESULT_SUCCEEDED(renderer->GetClassID(&clsid));
    EXPECT_EQ(clsid, CLSID_VideoRenderer);

    EXPECT_EQ(PlayerWindow::TextOf(p.app.m_hWnd), path);
    EXPECT_EQ(p.app.m_llDuration, 6);
    EXPECT_EQ(PlayerWindow::TextOf(p.app.m_hLengthLabel), "0: 0: 6");
    EXPECT_EQ(SliderMax(p.app.m_hSeekBar), 6);
    // Below the toolbar the clip's 240 rows; as wide as the toolbar's controls (the slider's
    // right edge at 600), the 320 columns of the picture in the middle.
    RECT client;
    ASSERT_TRUE(GetClientRect(p.app.m_hWnd, &client));
    EXPECT_EQ(client.right, 600);
    EXPECT_EQ(client.bottom, 240 + ToolbarHeight(p.app.m_hToolbar));
    EXPECT_EQ(S_OK, p.app.OnSize());  // as the player's window procedure answers the resize
    ComPtr<IBasicVideo> pBV;
    ASSERT_HRESULT_SUCCEEDED(
        graph->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(pBV.GetAddressOf())));
    long left = 0, top = 0, width = 0, height = 0;
    EXPECT_HRESULT_SUCCEEDED(pBV->GetDestinationPosition(&left, &top, &width, &height));
    EXPECT_EQ((std::vector<long>{left, top, width, height}), (std::vector<long>{140, 0, 320, 240}));
    EXPECT_NE(0u, p.app.m_dwGraphRegister);

    EXPECT_EQ(S_OK, p.app.OnFileClose());
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{});
}

TEST_F(RealGraphTest, SoundOnlyFileKeepsNoVideoRenderer) {
    RealPlayer p(Host());
    const RECT before = WindowRect(Host().m_hWnd);
    ASSERT_EQ(S_OK, p.Open(MediaPathA("tone.wav")));
    EXPECT_FALSE(InGraph(p.app.m_pGB.Get(), L"Video Renderer"));
    EXPECT_TRUE(InGraph(p.app.m_pGB.Get(), L"SampleGrabber"));
    const RECT after = WindowRect(p.app.m_hWnd);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
    EXPECT_EQ(p.app.m_llDuration, 3);
}

// (An AVI file cut short has a program of its own: DamagedAviTest.)
TEST_F(RealGraphTest, UnrenderableFilesAreReportedAndTheGraphKept) {
    for (const char* name : {"noise.avi", "empty.avi"}) {
        SCOPED_TRACE(name);
        RealPlayer p(Host());
        const std::string path = MediaPathA(name);
        DebugCapture capture;
        const HRESULT hr = p.Open(path);
        EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
        EXPECT_EQ(capture.Messages(),
                  std::vector<std::string>{Failed(hr, "m_pGB->RenderFile(wFileName, NULL)")});
        EXPECT_NE(nullptr, p.app.m_pGB);
        EXPECT_EQ(PlayerWindow::TextOf(p.app.m_hWnd), path);
        // The half-built graph's renderer is unconnected: laying it out and taking it full
        // screen and back must not ask it for its picture (Wine's renderer crashes then).
        p.app.OnSize();
        if (p.app.OnFullScreen() == 1) {
            EXPECT_EQ(1, p.app.OnFullScreen());
        }

        EXPECT_EQ(S_OK, p.app.OnFileClose());
        EXPECT_EQ(nullptr, p.app.m_pGB);
        EXPECT_EQ(S_OK, p.Open(MediaPathA("clip.avi")));
        EXPECT_TRUE(InGraphConnected(p.app.m_pGB.Get(), L"Video Renderer"));

        // Without a Close in between, the next open tears the half-built graph down itself.
        capture.Clear();
        EXPECT_EQ(hr, p.Open(path));
        EXPECT_EQ(S_OK, p.Open(MediaPathA("clip.avi")));
        EXPECT_EQ(capture.Messages(),
                  std::vector<std::string>{Failed(hr, "m_pGB->RenderFile(wFileName, NULL)")});
        EXPECT_TRUE(InGraphConnected(p.app.m_pGB.Get(), L"Video Renderer"));
        EXPECT_EQ(p.app.m_llDuration, 6);
        EXPECT_NE(0u, p.app.m_dwGraphRegister);
    }
}

// A copy of the clip under a path of exactly 259 characters, the most the dialog's buffer
// holds, removed again with its folders.
class LongPathClip {
public:
    LongPathClip() {
        char temp[MAX_PATH];
        const DWORD length = GetTempPathA(MAX_PATH, temp);
        EXPECT_TRUE(length > 0 && length < 100) << "temp path: " << temp;
        m_top = std::string(temp) + "marvolet-" + std::to_string(GetCurrentProcessId());
        EXPECT_TRUE(CreateDirectoryA(m_top.c_str(), nullptr)) << GetLastError();
        // Folders stay under CreateDirectory's limit (MAX_PATH - 12); the name makes up the rest.
        m_folder = m_top + "\\" + std::string(230 - m_top.size(), 'd');
        EXPECT_TRUE(CreateDirectoryA(m_folder.c_str(), nullptr)) << GetLastError();
        const std::string name(MAX_PATH - 1 - m_folder.size() - 1 - 4, 'c');
        m_path = m_folder + "\\" + name + ".avi";
        EXPECT_TRUE(CopyFileA(MediaPathA("clip.avi").c_str(), m_path.c_str(), TRUE))
            << GetLastError();
    }
    ~LongPathClip() {
        EXPECT_TRUE(DeleteFileA(m_path.c_str())) << GetLastError();
        EXPECT_TRUE(RemoveDirectoryA(m_folder.c_str())) << GetLastError();
        EXPECT_TRUE(RemoveDirectoryA(m_top.c_str())) << GetLastError();
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_top;
    std::string m_folder;
    std::string m_path;
};

TEST_F(RealGraphTest, PathOfTheFullBufferLengthOpens) {
    LongPathClip clip;
    ASSERT_EQ(clip.Path().size(), 259u);
    {
        RealPlayer p(Host());
        DebugCapture capture;
        ASSERT_EQ(S_OK, p.Open(clip.Path()));
        EXPECT_EQ(capture.Messages(), std::vector<std::string>{});
        EXPECT_EQ(PlayerWindow::TextOf(p.app.m_hWnd), clip.Path());
        EXPECT_TRUE(InGraphConnected(p.app.m_pGB.Get(), L"Video Renderer"));
        EXPECT_EQ(p.app.m_llDuration, 6);
    }  // closed before the copy is removed
}

// The graph's position, or -1 when it cannot be read.
LONGLONG Position(IGraphBuilder* pGB) {
    ComPtr<IMediaSeeking> seeking;
    LONGLONG position = -1;
    if (FAILED(pGB->QueryInterface(IID_PPV_ARGS(&seeking))) ||
        FAILED(seeking->GetCurrentPosition(&position)))
        return -1;
    return position;
}

// The wave format the renderer's input is connected with; empty when it cannot be read.
std::string RendererWaveFormat(IBaseFilter* renderer) {
    ComPtr<IEnumPins> pins;
    ComPtr<IPin> pin;
    AM_MEDIA_TYPE mt{};
    if (FAILED(renderer->EnumPins(&pins)) || pins->Next(1, &pin, nullptr) != S_OK ||
        FAILED(pin->ConnectionMediaType(&mt)))
        return {};
    std::string format(reinterpret_cast<const char*>(mt.pbFormat), mt.cbFormat);
    CoTaskMemFree(mt.pbFormat);
    if (mt.pUnk)
        mt.pUnk->Release();
    return format;
}

// One DirectSound renderer goes from graph to graph while the sound's format stays; a graph
// whose sound comes in another format gets a fresh one, which is then kept (Wine's renderer
// crashes when it plays another format than before). clip.avi has 44.1 kHz stereo, long.avi
// 22.05 kHz, tone.wav 44.1 kHz mono and no video.
TEST_F(RealGraphTest, TheAudioRendererGoesFromGraphToGraphOfOneFormat) {
    RealPlayer p(Host());
    ASSERT_EQ(S_OK, p.Open(MediaPathA("clip.avi")));
    ASSERT_TRUE(InGraphConnected(p.app.m_pGB.Get(), L"Default DirectSound Device"));
    ComPtr<IBaseFilter> shared = p.app.m_pAudioRenderer;
    ASSERT_NE(nullptr, shared);
    std::string format = RendererWaveFormat(shared.Get());
    ASSERT_FALSE(format.empty());
    EXPECT_EQ(S_OK, p.app.OnVolume(FALSE));
    EXPECT_EQ(S_OK, p.app.OnBalance(TRUE));

    int renewed = 0;
    for (const char* name : {"clip.avi", "long.avi", "tone.wav", "tone.wav", "clip.avi"}) {
        DebugCapture capture;
        SCOPED_TRACE(name);
        ASSERT_EQ(S_OK, p.Open(MediaPathA(name)));
        IGraphBuilder* graph = p.app.m_pGB.Get();
        ComPtr<IBaseFilter> renderer;
        ASSERT_HRESULT_SUCCEEDED(graph->FindFilterByName(L"Default DirectSound Device", &renderer));
        // (Compared through Get(): MinGW's ComPtr compares two holders as booleans.)
        EXPECT_EQ(renderer.Get(), p.app.m_pAudioRenderer.Get());
        const std::string now = RendererWaveFormat(renderer.Get());
        EXPECT_EQ(renderer.Get() == shared.Get(), now == format);
        renewed += renderer.Get() != shared.Get();
        shared = renderer;
        format = now;
        EXPECT_TRUE(InGraphConnected(graph, L"Default DirectSound Device"));
        // A new graph's sound starts at the platform's levels.
        ComPtr<IBasicAudio> audio;
        ASSERT_HRESULT_SUCCEEDED(
            graph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(audio.GetAddressOf())));
        long volume = -1, balance = -1;
        EXPECT_HRESULT_SUCCEEDED(audio->get_Volume(&volume));
        EXPECT_HRESULT_SUCCEEDED(audio->get_Balance(&balance));
        EXPECT_EQ(volume, 0);
        EXPECT_EQ(balance, 0);
        // And it plays: the renderer's clock drives the position.
        ASSERT_HRESULT_SUCCEEDED(p.app.OnPlay());  // S_FALSE while the graph gets there
        EXPECT_TRUE(PumpUntil([&] { return Position(graph) >= 5000000; }, 10000));
        // (tone.wav has no video window to attach, which is reported as for any such file.)
        if (std::string(name) == "long.avi") {
            EXPECT_EQ(capture.Messages(), std::vector<std::string>{});
        }
    }
    EXPECT_GE(renewed, 2) << "to tone.wav and back: the formats no longer differ";
}

}  // namespace
