// Seeking Wine's own graph of a clip with video and sound while it plays or pauses: frames
// keep coming from the new position, and the graph still closes afterwards. (Seeked in place,
// Wine's graph stops its streams and then hangs in Stop.)
#include "tests/win/graph/FakePlayer.h"
#include "tests/win/support/Media.h"
#include "tests/win/support/MessagePump.h"
#include "tests/win/support/RealPlayer.h"

#include <qedit.h>

#include <atomic>
#include <functional>

using Microsoft::WRL::ComPtr;

namespace {

// Counts the frames that pass the player's Sample Grabber, on the streaming thread.
class FrameCounter : public ISampleGrabberCB {
public:
    std::atomic<long> frames{0};

    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ISampleGrabberCB)) {
            *ppv = static_cast<ISampleGrabberCB*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on the test's stack and outlives the grabber's use of it (the callback is cleared
    // before the graph goes).
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SampleCB(double, IMediaSample*) override {
        ++frames;
        return S_OK;
    }
    STDMETHODIMP BufferCB(double, BYTE*, long) override { return S_OK; }
};

class RealSeekTest : public SharedWindowTest {};

TEST_F(RealSeekTest, SeeksWhilePlayingOrPausedKeepFramesComingAndTheGraphCloses) {
    using Seek = std::function<HRESULT(CPlayerApp&)>;
    const struct {
        const char* name;
        bool bPause;  // paused for the seek, played again after it
        Seek seek;
    } cases[] = {
        {"slider seek while playing", false, [](CPlayerApp& a) { return a.OnPrevious(38); }},
        {"fast forward while playing", false, [](CPlayerApp& a) { return a.OnFastForward(); }},
        {"slider seek while paused", true, [](CPlayerApp& a) { return a.OnPrevious(38); }},
        {"rewind while paused", true, [](CPlayerApp& a) { return a.OnRewind(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RealPlayer p(Host());
        CPlayerApp& app = p.app;
        ASSERT_EQ(S_OK, p.Open(MediaPathA("long.avi")));
        FrameCounter counter;
        ComPtr<ISampleGrabber> pSampleGrabber;
        ASSERT_HRESULT_SUCCEEDED(app.m_pSG.As(&pSampleGrabber));
        ASSERT_HRESULT_SUCCEEDED(pSampleGrabber->SetCallback(&counter, 0));

        ASSERT_HRESULT_SUCCEEDED(app.OnPlay());
        EXPECT_TRUE(PumpUntil([&] { return counter.frames >= 30; }, 10000)) << "no frames";
        if (c.bPause) {
            EXPECT_HRESULT_SUCCEEDED(app.OnPause());
        }
        DebugCapture capture;
        EXPECT_HRESULT_SUCCEEDED(c.seek(app));
        EXPECT_EQ(capture.Messages(), std::vector<std::string>{});
        if (c.bPause) {
            EXPECT_HRESULT_SUCCEEDED(app.OnPlay());
        }
        counter.frames = 0;
        EXPECT_TRUE(PumpUntil([&] { return counter.frames >= 30; }, 10000))
            << "frames after the seek: " << counter.frames;

        EXPECT_HRESULT_SUCCEEDED(pSampleGrabber->SetCallback(nullptr, 0));
        pSampleGrabber.Reset();
        EXPECT_EQ(S_OK, app.OnFileClose());
    }
}

}  // namespace
