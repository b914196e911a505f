// The URL graph's audio branch in Wine's real graphs: wherever the rendered graph sent its
// sound (the audio renderer under its usual name, under another name, or no renderer at all,
// as without a sound device), the branch takes the renderer out and the whole stream reaches
// the WAV file unchanged, whatever letters the file's name holds.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/PlayerApp.h"
#include "graph/ComFactory.h"
#include "tests/win/support/Media.h"
#include "tests/win/support/Utf8.h"
#include "tests/win/wavdest/WavFile.h"
#include "tests/win/wavdest/WavGraph.h"
#include "url/AudioSource.h"
#include "url/UrlAudioBranch.h"

namespace {

using Microsoft::WRL::ComPtr;

// A missing pin and a pin without a peer both give false: ConnectedTo fails on an unconnected pin,
// so peer is looked at only after a success.
bool Connected(IBaseFilter* filter, PIN_DIRECTION direction) {
    const ComPtr<IPin> pin = FirstPin(filter, direction);
    ComPtr<IPin> peer;
    return pin && SUCCEEDED(pin->ConnectedTo(&peer)) && peer;
}

// The rendered graph's audio renderer, moved to a name the branch does not look for.
void Rename(IGraphBuilder* graph) {
    const ComPtr<IBaseFilter> renderer = FindFilter(graph, L"Default DirectSound Device");
    // A fatal assertion in this helper leaves only the helper, not the test that called it, so the
    // case then goes on with the graph as it stands.
    ASSERT_TRUE(renderer);
    ComPtr<IPin> upstream;
    // The peer has to be fetched before RemoveFilter, because removing a filter disconnects its
    // pins and the upstream pin could no longer be found through it.
    ASSERT_EQ(S_OK, FirstPin(renderer.Get(), PINDIR_INPUT)->ConnectedTo(&upstream));
    ASSERT_EQ(S_OK, graph->RemoveFilter(renderer.Get()));
    // The local ComPtr keeps the renderer alive while it belongs to no graph, so the same object
    // can be added again under the new name.
    ASSERT_EQ(S_OK, graph->AddFilter(renderer.Get(), L"Speakers"));
    ASSERT_EQ(S_OK, graph->Connect(upstream.Get(), FirstPin(renderer.Get(), PINDIR_INPUT).Get()));
}

void RemoveRenderer(IGraphBuilder* graph) {
    const ComPtr<IBaseFilter> renderer = FindFilter(graph, L"Default DirectSound Device");
    ASSERT_TRUE(renderer);
    // Removing the filter also breaks its connection, which leaves the upstream output pin open,
    // as in a graph that never found a renderer.
    ASSERT_EQ(S_OK, graph->RemoveFilter(renderer.Get()));
}

TEST(UrlAudioBranch, TheSoundReachesTheWavFileWhereverItWasGoing) {
    const struct {
        const char* what;
        std::function<void(IGraphBuilder*)> arrange;
    } cases[] = {
        {"the renderer as rendering left it", [](IGraphBuilder*) {}},
        {"a renderer under another name", Rename},
        {"no renderer", RemoveRenderer},
    };
    wchar_t folder[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, folder);
    const std::wstring wavPath =
        std::wstring(folder) + WideOf(u8"\\url_audio_branch звук 소리 声音 🎵.wav");
    const std::wstring clip = MediaPathW("audio/s16-stereo.wav");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileW(wavPath.c_str());
        {
            CPlayerApp app;
            ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                             IID_PPV_ARGS(&app.m_pGB)));
            ASSERT_EQ(S_OK, app.m_pGB->RenderFile(clip.c_str(), nullptr));
            c.arrange(app.m_pGB.Get());
            RouteAudioToWavFile(app, wavPath.c_str());

            EXPECT_FALSE(FindFilter(app.m_pGB.Get(), L"Default DirectSound Device"));
            EXPECT_FALSE(FindFilter(app.m_pGB.Get(), L"Speakers"));
            const ComPtr<IBaseFilter> wavDest = FindFilter(app.m_pGB.Get(), L"WAV Dest");
            const ComPtr<IBaseFilter> fileWriter = FindFilter(app.m_pGB.Get(), L"File Writer");
            ASSERT_TRUE(wavDest && fileWriter);
            EXPECT_TRUE(Connected(wavDest.Get(), PINDIR_INPUT));
            EXPECT_TRUE(Connected(wavDest.Get(), PINDIR_OUTPUT));
            EXPECT_TRUE(Connected(fileWriter.Get(), PINDIR_INPUT));

            // As fast as it streams: no clock.
            ComPtr<IMediaFilter> mediaFilter;
            ASSERT_EQ(S_OK, app.m_pGB.As(&mediaFilter));
            ASSERT_EQ(S_OK, mediaFilter->SetSyncSource(nullptr));
            ComPtr<IMediaControl> control;
            ASSERT_EQ(S_OK, app.m_pGB.As(&control));
            ASSERT_EQ(S_OK, control->Run());
            ComPtr<IMediaEventEx> events;
            ASSERT_EQ(S_OK,
                      app.m_pGB->QueryInterface(IID_IMediaEventEx,
                                                reinterpret_cast<void**>(events.GetAddressOf())));
            long code = 0;
            EXPECT_EQ(S_OK, events->WaitForCompletion(30000, &code));
            EXPECT_EQ(S_OK, control->Stop());
        }
        const WavFile wav = ReadWavFile(wavPath);
        ASSERT_EQ(wav.error, "");
        EXPECT_TRUE(IsComplete(wav));
        const WavFile source = ReadWavFile(clip);
        EXPECT_TRUE(wav.data == source.data)
            << wav.data.size() << " of " << source.data.size() << " bytes";
    }
    DeleteFileW(wavPath.c_str());
}

}  // namespace
