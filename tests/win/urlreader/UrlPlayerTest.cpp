// The player's commands with http:// names against the loopback server, in Wine's real graphs
// on a player window: Open (with a scripted open dialog) and the URL command (with a scripted
// URL dialog) put the URL reader in the graph and render it, the URL graph feeds the WAV file,
// and a server that cannot be read gives the render's message and leaves the player as a
// failed render of a file does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/HttpSource.h"
#include "tests/win/graph/FakePlayer.h"
#include "tests/win/support/FakeUrlFilters.h"
#include "tests/win/support/MessagePump.h"
#include "tests/win/support/RealPlayer.h"
#include "tests/win/urlreader/LoopbackReader.h"
#include "tests/win/wavdest/WavFile.h"

namespace {

std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

class UrlPlayerTest : public SharedWindowTest {};

TEST_F(UrlPlayerTest, OpenRendersAnHttpNameThroughTheReader) {
    RealPlayer p(Host());
    const std::string url = Narrow(LoopbackUrl("/clip.avi"));
    DebugCapture capture;
    ASSERT_EQ(S_OK, p.Open(url));
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{});
    EXPECT_TRUE(p.Connected(kUrlReaderName, L"Output"));
    EXPECT_TRUE(p.Filter(L"Video Renderer"));
    EXPECT_EQ(PlayerWindow::TextOf(p.app.m_hWnd), url);
    EXPECT_EQ(p.app.m_llDuration, 6);
    EXPECT_FALSE(p.app.m_bStillPicture);
}

TEST_F(UrlPlayerTest, TheUrlCommandOverHttpPlaysIntoTheWavFile) {
    char folder[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, folder);
    const std::string wav = std::string(folder) + "\\url_player_test.wav";
    DeleteFileA(wav.c_str());
    SetEnvironmentVariableA("MARVOLET_WAV_OUTPUT_PATH", wav.c_str());
    RealPlayer p(Host());
    const ScriptedUrlDialog dialog(Narrow(LoopbackUrl("/~norange/clip.avi")));
    DebugCapture capture;
    ASSERT_EQ(S_OK, p.app.OnUrlOpen());
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{});
    EXPECT_TRUE(p.Connected(kUrlReaderName, L"Output"));
    EXPECT_TRUE(p.Connected(L"WAV Dest", L"In"));
    EXPECT_TRUE(p.Connected(L"WAV Dest", L"Out"));
    EXPECT_TRUE(p.Filter(L"File Writer"));
    EXPECT_FALSE(p.Filter(L"Default DirectSound Device"));

    ASSERT_HRESULT_SUCCEEDED(p.app.OnPlay());
    ComPtr<IMediaSeeking> seeking;
    ASSERT_HRESULT_SUCCEEDED(p.app.m_pGB.As(&seeking));
    // The graph's video window belongs to this thread: its messages go on meanwhile.
    LONGLONG position = 0;
    EXPECT_TRUE(PumpUntil(
        [&] {
            return SUCCEEDED(seeking->GetCurrentPosition(&position)) && position >= kUnitsPerSecond;
        },
        20000))
        << "the stream did not play: " << position;
    seeking.Reset();
    ASSERT_EQ(S_OK, p.app.OnFileClose());
    // The clip's sound as played: more than half a second of 44.1 kHz 16-bit stereo, with its
    // own tone on each side.
    const WavFile written = ReadWavFile(std::wstring(wav.begin(), wav.end()));
    ASSERT_EQ(written.error, "");
    EXPECT_TRUE(IsComplete(written));
    EXPECT_GT(written.dataSize, 176400u / 2);
    EXPECT_EQ(ToneMismatches(written, {440, 660}), std::vector<std::string>{});
}

TEST_F(UrlPlayerTest, AnUnreadableServerFailsTheRenderAndKeepsThePlayer) {
    const struct {
        const char* path;
        const char* reader;  // what the reader says
    } cases[] = {
        {"/nothing-here.avi", "URL Reader: HTTP status 404"},
        {"/~loop/clip.avi", "URL Reader: more than 10 redirects"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        RealPlayer p(Host());
        const std::string url = Narrow(LoopbackUrl(c.path));
        DebugCapture capture;
        EXPECT_EQ(E_FAIL, p.Open(url));
        const std::vector<std::string> messages = capture.Messages();
        ASSERT_EQ(messages.size(), 3u) << capture.Text();
        EXPECT_EQ(messages[0].rfind(c.reader, 0), 0u) << messages[0];
        EXPECT_EQ(messages[1], Failed(E_FAIL, "pFileSource->Load(wFileName, NULL)"));
        EXPECT_EQ(messages[2], Failed(E_FAIL, "m_pGB->RenderFile(wFileName, NULL)"));
        EXPECT_NE(nullptr, p.app.m_pGB);
        EXPECT_EQ(PlayerWindow::TextOf(p.app.m_hWnd), url);
        EXPECT_EQ(S_OK, p.app.OnFileClose());
        EXPECT_EQ(S_OK, p.Open(Narrow(LoopbackUrl("/clip.avi"))));
    }
}

}  // namespace
