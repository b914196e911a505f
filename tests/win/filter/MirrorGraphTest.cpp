// The mirror filter inside Wine's real filter graph manager, playing the test clip (320x240,
// top half red, bottom half blue, bottom-up RGB24 at the grabber).
#include "tests/win/filter/MirrorGraph.h"

#include <gtest/gtest.h>

#include <functional>

#include "filter/InplaceTransformFilter.h"
#include "kit/MediaType.h"
#include "kit/Unknown.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr DWORD kScenarioBoundMs = 120000;

DWORD WINAPI RunBody(void* param) {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    (*static_cast<const std::function<void()>*>(param))();
    if (SUCCEEDED(hr))
        CoUninitialize();
    return 0;
}

// Runs body on a thread of its own with COM; a body that does not finish in time means a
// deadlock, and the process ends there rather than hanging the test run.
void RunBounded(const std::function<void()>& body) {
    HANDLE handle =
        CreateThread(nullptr, 0, RunBody, const_cast<std::function<void()>*>(&body), 0, nullptr);
    ASSERT_NE(handle, nullptr);
    if (WaitForSingleObject(handle, kScenarioBoundMs) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "graph operations did not finish within " << kScenarioBoundMs << " ms";
        TerminateProcess(GetCurrentProcess(), 3);
    }
    CloseHandle(handle);
}

// Waits up to timeoutMs for more than `frames` frames to have reached the grabber.
bool WaitForFrames(const FrameChecker& checker, long frames, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    while (checker.Frames() <= frames) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(20);
    }
    return true;
}

void Rewind(MirrorGraph& g) {
    LONGLONG zero = 0;
    EXPECT_EQ(g.seeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr,
                                      AM_SEEKING_NoPositioning),
              S_OK);
}

// Takes the graph's events until EC_COMPLETE, for up to timeoutMs; false on timeout. With
// timeoutMs 0 it just empties the queue, so that an old completion does not count. Wine's
// GetEvent may return E_ABORT at once on an empty queue, whatever the timeout: poll.
bool TakeEventsUntilComplete(MirrorGraph& g, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        long code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        const HRESULT hr = g.events->GetEvent(&code, &p1, &p2, 0);
        if (hr == S_OK) {
            g.events->FreeEventParams(code, p1, p2);
            if (code == EC_COMPLETE)
                return true;
            continue;
        }
        if (hr != E_ABORT || GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(10);
    }
}

void ExpectCompletes(MirrorGraph& g) { EXPECT_TRUE(TakeEventsUntilComplete(g, 20000)); }

void RunFromStart(MirrorGraph& g) {
    TakeEventsUntilComplete(g, 0);
    Rewind(g);
    EXPECT_HRESULT_SUCCEEDED(g.control->Run());
}

TEST(MirrorGraph, GrabbedFramesShowTheMirrorOnlyWithTheFilter) {
    for (const bool withMirror : {true, false}) {
        SCOPED_TRACE(withMirror ? "with the mirror filter" : "without it");
        RunBounded([&] {
            FrameChecker checker;
            MirrorGraph g;
            ASSERT_EQ(g.Build(withMirror, MirrorGraph::Layout::Chain, &checker), S_OK)
                << g.Topology();
            printf("%s\n", g.Topology().c_str());
            if (withMirror) {
                EXPECT_TRUE(PinConnected(g.mirror.Get(), L"In")) << g.Topology();
                EXPECT_TRUE(PinConnected(g.mirror.Get(), L"Out")) << g.Topology();
            }
            ASSERT_HRESULT_SUCCEEDED(g.control->Run());
            ExpectCompletes(g);
            EXPECT_EQ(g.control->Stop(), S_OK);
            EXPECT_GT(checker.Frames(), 100) << g.Topology();
            // Bottom-up: memory starts with the picture's blue bottom line, ends with red.
            const DWORD red = 0x0000ff, blue = 0xff0000;
            auto similar = [](DWORD a, DWORD b) {
                for (int shift = 0; shift < 24; shift += 8)
                    if (abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > 60)
                        return false;
                return true;
            };
            EXPECT_TRUE(similar(checker.LastRowPixel(), red)) << std::hex << checker.LastRowPixel();
            if (withMirror) {
                EXPECT_EQ(checker.Plain(), 0) << g.Topology();
                EXPECT_TRUE(similar(checker.FirstRowPixel(), red))
                    << std::hex << checker.FirstRowPixel();
            } else {
                EXPECT_EQ(checker.Mirrored(), 0);
                EXPECT_TRUE(similar(checker.FirstRowPixel(), blue))
                    << std::hex << checker.FirstRowPixel();
            }
            g.Release();
        });
    }
}

TEST(MirrorGraph, SurvivesStopPauseRunSeekAndRerunAndIsDestroyedWithTheGraph) {
    const LONG before = CUnknown::ObjectsActive();
    RunBounded([&] {
        FrameChecker checker;
        MirrorGraph g;
        ASSERT_EQ(g.Build(true, MirrorGraph::Layout::Chain, &checker), S_OK) << g.Topology();
        RunFromStart(g);
        ExpectCompletes(g);
        FILTER_STATE state = State_Running;
        EXPECT_EQ(g.control->Stop(), S_OK);
        EXPECT_EQ(g.Settle(5000, &state), S_OK);
        EXPECT_EQ(state, State_Stopped);

        TakeEventsUntilComplete(g, 0);
        Rewind(g);
        EXPECT_HRESULT_SUCCEEDED(g.control->Pause());
        EXPECT_EQ(g.Settle(10000, &state), S_OK);
        EXPECT_EQ(state, State_Paused);
        long frames = checker.Frames();
        EXPECT_HRESULT_SUCCEEDED(g.control->Run());
        EXPECT_TRUE(WaitForFrames(checker, frames + 10, 10000));

        // A seek while running flushes the stream; frames flow again up to the end.
        LONGLONG four = 40000000;
        EXPECT_EQ(g.seeking->SetPositions(&four, AM_SEEKING_AbsolutePositioning, nullptr,
                                          AM_SEEKING_NoPositioning),
                  S_OK);
        frames = checker.Frames();
        EXPECT_TRUE(WaitForFrames(checker, frames + 10, 10000));
        ExpectCompletes(g);
        EXPECT_EQ(g.control->Stop(), S_OK);

        frames = checker.Frames();
        RunFromStart(g);
        ExpectCompletes(g);
        EXPECT_GT(checker.Frames(), frames + 100);
        EXPECT_EQ(g.control->Stop(), S_OK);
        EXPECT_EQ(checker.Plain(), 0);
        g.Release();
        EXPECT_EQ(checker.RefCount(), 1u);
    });
    // Releasing the graph destroyed the filter with its pins.
    EXPECT_EQ(CUnknown::ObjectsActive(), before);
}

// A copy of type with one change made by edit.
template <class Edit>
HRESULT Variant(const AM_MEDIA_TYPE& type, CMediaType* out, Edit edit) {
    const HRESULT hr = out->Set(type);
    if (SUCCEEDED(hr))
        edit(*out);
    return hr;
}

struct RuleCase {
    const char* name;
    void (*edit)(CMediaType&);
    HRESULT withOutput;     // the output pin connected
    HRESULT withoutOutput;  // the output pin free again
};

const GUID kYUY2 = {0x32595559, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

TEST(MirrorGraph, InputRuleFollowsTheConnectedOutputOnly) {
    const RuleCase cases[] = {
        {"the connection's type", [](CMediaType&) {}, S_OK, S_OK},
        {"another height",
         [](CMediaType& mt) {
             reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader.biHeight /= 2;
         },
         E_FAIL, S_OK},
        {"RGB32 over the same block", [](CMediaType& mt) { mt.subtype = MEDIASUBTYPE_RGB32; },
         E_FAIL, S_OK},
        {"block one byte short", [](CMediaType& mt) { mt.cbFormat -= 1; }, E_FAIL, S_OK},
        {"VideoInfo2 format", [](CMediaType& mt) { mt.formattype = FORMAT_VideoInfo2; }, E_FAIL,
         E_INVALIDARG},
        {"YUY2", [](CMediaType& mt) { mt.subtype = kYUY2; }, E_FAIL, E_FAIL},
        {"audio", [](CMediaType& mt) { mt.majortype = MEDIATYPE_Audio; }, E_FAIL, E_FAIL},
    };
    RunBounded([&] {
        FrameChecker checker;
        MirrorGraph g;
        ASSERT_EQ(g.Build(true, MirrorGraph::Layout::Chain, &checker), S_OK) << g.Topology();
        auto* filter = static_cast<CInplaceTransformFilter*>(g.mirror.Get());
        CMediaType in, out;
        ASSERT_EQ(PinMediaType(g.mirror.Get(), L"In", &in), S_OK);
        ASSERT_EQ(PinMediaType(g.mirror.Get(), L"Out", &out), S_OK);
        EXPECT_TRUE(in == out) << "one type runs through both pins";
        ASSERT_EQ(out.formattype, FORMAT_VideoInfo);
        ASSERT_GE(out.cbFormat, sizeof(VIDEOINFOHEADER));
        ComPtr<IPin> inPin, outPin, downstream;
        ASSERT_EQ(g.mirror->FindPin(L"In", &inPin), S_OK);
        ASSERT_EQ(g.mirror->FindPin(L"Out", &outPin), S_OK);
        ASSERT_EQ(outPin->ConnectedTo(&downstream), S_OK);

        for (const RuleCase& c : cases) {
            SCOPED_TRACE(c.name);
            CMediaType mt;
            ASSERT_EQ(Variant(out, &mt, c.edit), S_OK);
            EXPECT_EQ(filter->CheckInputType(&mt), c.withOutput);
            // What an upstream peer is told when it asks about a new type.
            EXPECT_EQ(inPin->QueryAccept(&mt), c.withOutput == S_OK ? S_OK : S_FALSE);
        }
        ASSERT_EQ(g.graph->Disconnect(outPin.Get()), S_OK);
        ASSERT_EQ(g.graph->Disconnect(downstream.Get()), S_OK);
        for (const RuleCase& c : cases) {
            SCOPED_TRACE(c.name);
            CMediaType mt;
            ASSERT_EQ(Variant(out, &mt, c.edit), S_OK);
            EXPECT_EQ(filter->CheckInputType(&mt), c.withoutOutput);
        }
        g.Release();
    });
}

}  // namespace
