// Seeking Wine's own graph of a clip with video and sound while it plays or pauses: the frames
// after the seek come from the new position and move on, and the graph still closes
// afterwards. (Seeked in place, Wine's graph stops its streams and then hangs in Stop.)
#include "kit/MediaType.h"
#include "tests/win/graph/FakePlayer.h"
#include "tests/win/support/Media.h"
#include "tests/win/support/MessagePump.h"
#include "tests/win/support/RealPlayer.h"

#include <qedit.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// Reads the time each frame that passes the player's Sample Grabber shows, on the streaming
// thread: across the middle of a test clip of T s a white bar reaches t/T of the width at t s.
// The grabber passes RGB24, bottom-up.
class FrameTimes : public ISampleGrabberCB {
public:
    FrameTimes(LONG width, LONG height, double seconds)
        : m_width(width), m_height(height), m_seconds(seconds) {}

    // The times of the frames seen since the last Clear.
    std::vector<double> Seen() {
        const std::lock_guard<std::mutex> lock(m_lock);
        return m_seen;
    }
    void Clear() {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_seen.clear();
    }
    size_t Count() {
        const std::lock_guard<std::mutex> lock(m_lock);
        return m_seen.size();
    }
    // How far a frame's time may stray from its position: the bar's edge stands on even
    // columns and is blurred by the encoding over a column or two.
    double Slack() const { return 0.25 + 3 * m_seconds / m_width; }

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
    STDMETHODIMP SampleCB(double, IMediaSample* pSample) override {
        BYTE* pData = nullptr;
        const size_t stride = (static_cast<size_t>(m_width) * 3 + 3) & ~size_t{3};
        if (FAILED(pSample->GetPointer(&pData)) || !pData ||
            static_cast<size_t>(pSample->GetActualDataLength()) < stride * m_height)
            return S_OK;
        // A row of the bar in the red half, whose green is low outside the bar.
        const LONG y = m_height / 2 - m_height / 40 - 1;
        const BYTE* row = pData + stride * static_cast<size_t>(m_height - 1 - y);
        LONG reach = 0;
        while (reach < m_width && row[reach * 3 + 1] >= 128)
            ++reach;
        const std::lock_guard<std::mutex> lock(m_lock);
        m_seen.push_back(m_seconds * reach / m_width);
        return S_OK;
    }
    STDMETHODIMP BufferCB(double, BYTE*, long) override { return S_OK; }

private:
    const LONG m_width;
    const LONG m_height;
    const double m_seconds;
    std::mutex m_lock;
    std::vector<double> m_seen;
};

// The width and height of the frames the grabber passes, RGB24 expected.
bool GrabbedSize(ISampleGrabber* pSampleGrabber, LONG* width, LONG* height) {
    CMediaType mt;
    if (FAILED(pSampleGrabber->GetConnectedMediaType(&mt)) || mt.subtype != MEDIASUBTYPE_RGB24 ||
        mt.formattype != FORMAT_VideoInfo || mt.cbFormat < sizeof(VIDEOINFOHEADER))
        return false;
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
    *width = vih->bmiHeader.biWidth;
    *height = vih->bmiHeader.biHeight;
    return *width > 0 && *height > 0;
}

LONGLONG Position(IMediaSeeking* pMS) {
    LONGLONG pos = -1;
    EXPECT_HRESULT_SUCCEEDED(pMS->GetCurrentPosition(&pos));
    return pos;
}

class RealSeekTest : public SharedWindowTest {};

TEST_F(RealSeekTest, SeeksWhilePlayingOrPausedGoOnFromTheNewPositionAndTheGraphCloses) {
    // The target from the position before the seek. Steps of a second go through the short
    // clip, whose bar tells a frame's time to a frame; the slider's far target through the
    // long one.
    using Seek = std::function<HRESULT(CPlayerApp&)>;
    using Target = std::function<LONGLONG(LONGLONG)>;
    const struct {
        const char* name;
        const char* clip;
        bool bPause;  // paused for the seek, played again after it
        Seek seek;
        Target target;
    } cases[] = {
        {"slider seek while playing", "long.avi", false,
         [](CPlayerApp& a) { return a.OnPrevious(38); },
         [](LONGLONG) { return 39 * kUnitsPerSecond; }},
        {"fast forward while playing", "clip.avi", false,
         [](CPlayerApp& a) { return a.OnFastForward(); },
         [](LONGLONG pos) { return pos + kUnitsPerSecond; }},
        {"slider seek while paused", "long.avi", true,
         [](CPlayerApp& a) { return a.OnPrevious(38); },
         [](LONGLONG) { return 39 * kUnitsPerSecond; }},
        {"rewind while paused", "clip.avi", true, [](CPlayerApp& a) { return a.OnRewind(); },
         [](LONGLONG pos) { return pos - kUnitsPerSecond; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RealPlayer p(Host());
        CPlayerApp& app = p.app;
        ASSERT_EQ(S_OK, p.Open(MediaPathA(c.clip)));
        ComPtr<ISampleGrabber> pSampleGrabber;
        ASSERT_HRESULT_SUCCEEDED(app.m_pSG.As(&pSampleGrabber));
        ComPtr<IMediaSeeking> pMS;
        ASSERT_HRESULT_SUCCEEDED(app.m_pGB.As(&pMS));
        LONG width = 0;
        LONG height = 0;
        ASSERT_TRUE(GrabbedSize(pSampleGrabber.Get(), &width, &height));
        LONGLONG llDuration = 0;
        ASSERT_HRESULT_SUCCEEDED(pMS->GetDuration(&llDuration));
        FrameTimes frames(width, height, static_cast<double>(llDuration) / kUnitsPerSecond);
        ASSERT_HRESULT_SUCCEEDED(pSampleGrabber->SetCallback(&frames, 0));

        ASSERT_HRESULT_SUCCEEDED(app.OnPlay());
        EXPECT_TRUE(PumpUntil([&] { return frames.Count() >= 30; }, 10000)) << "no frames";
        if (c.bPause) {
            EXPECT_HRESULT_SUCCEEDED(app.OnPause());
        }
        const double target = static_cast<double>(c.target(Position(pMS.Get()))) / kUnitsPerSecond;
        DebugCapture capture;
        EXPECT_HRESULT_SUCCEEDED(c.seek(app));
        EXPECT_EQ(capture.Messages(), std::vector<std::string>{});
        // Stop, within the seek, took the frames of the old position out of the graph.
        frames.Clear();
        if (c.bPause) {
            EXPECT_HRESULT_SUCCEEDED(app.OnPlay());
        }
        EXPECT_TRUE(PumpUntil([&] { return frames.Count() >= 30; }, 10000))
            << "frames after the seek: " << frames.Count();

        // The first frames come from the target, and the picture moves on from there.
        const std::vector<double> seen = frames.Seen();
        const double slack = frames.Slack();
        ASSERT_FALSE(seen.empty());
        EXPECT_NEAR(seen.front(), target, slack) << "the first frame after the seek";
        EXPECT_GE(*std::min_element(seen.begin(), seen.end()), target - slack)
            << "a frame from before the target after the seek";
        EXPECT_GT(seen.back(), seen.front() + 0.5) << "the frames after the seek stand still";

        EXPECT_HRESULT_SUCCEEDED(pSampleGrabber->SetCallback(nullptr, 0));
        pSampleGrabber.Reset();
        pMS.Reset();
        EXPECT_EQ(S_OK, app.OnFileClose());
    }
}

}  // namespace
