// Volume and balance keys in the real main window (its own window procedure routes them) on
// Wine's graph of a clip with sound: the levels reach the graph and its audio renderer along
// the ladder, and a balance step leaves the volume alone and the other way round. Read here,
// in the player's process: asked for from another process, the graph's IBasicAudio has no
// proxy.
#include "app/PlayerApp.h"
#include "tests/win/support/DebugCapture.h"
#include "tests/win/support/Media.h"
#include "tests/win/support/ScriptedDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

constexpr wchar_t kAudioRenderer[] = L"Default DirectSound Device";

struct Levels {
    long volume;
    long balance;
    bool operator==(const Levels& o) const { return volume == o.volume && balance == o.balance; }
};

void PrintTo(const Levels& l, std::ostream* os) {
    *os << "{volume " << l.volume << ", balance " << l.balance << "}";
}

// MinGW declares no __uuidof for IBasicAudio, so ComPtr::As cannot ask for it.
ComPtr<IBasicAudio> BasicAudioOf(IUnknown* pUnk) {
    ComPtr<IBasicAudio> pBA;
    EXPECT_HRESULT_SUCCEEDED(
        pUnk->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(pBA.GetAddressOf())));
    return pBA;
}

Levels Read(IBasicAudio* pBA) {
    Levels l{1, 1};
    EXPECT_HRESULT_SUCCEEDED(pBA->get_Volume(&l.volume));
    EXPECT_HRESULT_SUCCEEDED(pBA->get_Balance(&l.balance));
    return l;
}

// A key's release as the window receives it: repeat count 1, scan code, previous state down,
// transition up.
LPARAM KeyUpParam(UINT vk) {
    const UINT scan = MapVirtualKeyA(vk, MAPVK_VK_TO_VSC);
    return static_cast<LPARAM>(0xC0000001u | (scan << 16));
}

// The player's real main window, made as WinMain makes it, hidden; no fake kit, so the open
// builds Wine's own graph.
class MainWindow {
public:
    explicit MainWindow(CPlayerApp& app) : m_app(app) {
        app.InitApplication(GetModuleHandleA(nullptr), g_pszAppName);
        EXPECT_TRUE(app.InitInstance(SW_HIDE));
    }
    ~MainWindow() {
        EXPECT_TRUE(DestroyWindow(m_app.m_hWnd));
        MSG msg;
        PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);  // posted by WM_DESTROY
        EXPECT_TRUE(UnregisterClassW(m_app.m_szClassName, m_app.m_hInstance));
    }
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;
    // A message through the window's own procedure, as the message loop dispatches it.
    void Send(UINT uMsg, WPARAM wParam, LPARAM lParam) {
        SendMessageA(m_app.m_hWnd, uMsg, wParam, lParam);
    }

private:
    CPlayerApp& m_app;
};

TEST(RealVolumeTest, KeysStepTheRealRenderersLevelsAlongTheLadder) {
    CPlayerApp app;
    MainWindow player(app);
    ScriptedDialog dialog;
    dialog.Choose(MediaPathA("clip.avi"));
    ASSERT_EQ(S_OK, app.OnFileOpen());
    ComPtr<IBaseFilter> pRenderer;
    ASSERT_HRESULT_SUCCEEDED(app.m_pGB->FindFilterByName(kAudioRenderer, &pRenderer));
    ComPtr<IBasicAudio> pGraphAudio = BasicAudioOf(app.m_pGB.Get());
    ComPtr<IBasicAudio> pRendererAudio = BasicAudioOf(pRenderer.Get());
    ASSERT_TRUE(pGraphAudio && pRendererAudio);
    ASSERT_HRESULT_SUCCEEDED(app.OnPlay());

    // The platform's defaults until the first step.
    EXPECT_EQ(Read(pGraphAudio.Get()), (Levels{0, 0}));
    const struct {
        const char* name;
        UINT vk;
        std::vector<Levels> after;  // one entry per release
    } runs[] = {
        // The fifth step down leaves the float remainder 1.5e-8 (-7823), the sixth reaches 0.
        {"down",
         VK_DOWN,
         {{-397, 0}, {-522, 0}, {-698, 0}, {-999, 0}, {-7823, 0}, {-10000, 0}, {-10000, 0}}},
        {"right",
         VK_RIGHT,
         {{-10000, 176}, {-10000, 367}, {-10000, 602}, {-10000, 954}, {-10000, 10000}}},
        {"up", VK_UP, {{-999, 10000}, {-698, 10000}}},
        {"left", VK_LEFT, {{-698, 954}, {-698, 602}}},
    };
    DebugCapture capture;
    for (const auto& run : runs) {
        for (size_t i = 0; i < run.after.size(); ++i) {
            SCOPED_TRACE(testing::Message() << run.name << " key, release " << i + 1);
            player.Send(WM_KEYUP, run.vk, KeyUpParam(run.vk));
            EXPECT_EQ(Read(pGraphAudio.Get()), run.after[i]);
            EXPECT_EQ(Read(pRendererAudio.Get()), run.after[i]);
        }
    }
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{});

    pGraphAudio.Reset();
    pRendererAudio.Reset();
    pRenderer.Reset();
    EXPECT_EQ(S_OK, app.OnFileClose());
}

}  // namespace
