// Seeking: one second back or forward, to a given second (the slider's seek) and to the stop
// position. Every target is kept within the media (the end as its last instant), and every
// seek sets the position display to where it went and ends the restart from zero that Stop
// left for the next Play: the graph now stands elsewhere. The slider shows its own second over
// that (Clock.cpp).
#include <climits>

#include "app/PlayerApp.h"
#include "graph/GraphCommand.h"
#include "graph/VideoWindow.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr LONGLONG kUnitsPerSecond = 10000000;

// Start of the seek commands: a graph and its seeking interface.
HRESULT StartSeek(CPlayerApp& app, ComPtr<IMediaSeeking>& pMS) {
    const HRESULT hr = EnsureGraph(app);
    if (FAILED(hr))
        return hr;
    return QueryMediaSeeking(app.m_pGB.Get(), pMS);
}

// pos + llDelta within [0, llDuration], without overflow whatever the platform reported.
LONGLONG Within(LONGLONG pos, LONGLONG llDelta, LONGLONG llDuration) {
    const LONGLONG llEnd = llDuration > 0 ? llDuration : 0;
    if (llDelta > 0 && pos > LLONG_MAX - llDelta)
        return llEnd;
    if (llDelta < 0 && pos < LLONG_MIN - llDelta)
        return 0;
    const LONGLONG llTarget = pos + llDelta;
    return llTarget < 0 ? 0 : (llTarget > llEnd ? llEnd : llTarget);
}

// Seeks to pos + llDelta kept within the media; no seek when the length cannot be read.
HRESULT SeekWithin(CPlayerApp& app, IMediaSeeking* pMS, LONGLONG pos, LONGLONG llDelta) {
    LONGLONG llDuration = 0;
    const HRESULT hr = Reported(pMS->GetDuration(&llDuration), "pMS->GetDuration(&llDuration)");
    if (FAILED(hr))
        return hr;
    pos = Within(pos, llDelta, llDuration);
    const LONG s = static_cast<LONG>(static_cast<ULONG>(pos / kUnitsPerSecond));
    app.m_llSeekPos = s;
    app.SetClock(s);
    app.m_bStopped = false;
    // The end itself has no frame after it: the splitter sends nothing, and a paused graph
    // would keep showing the frame of before. The last instant before it gives the last frame.
    return SeekInPlace(app.m_pGB.Get(), pMS, llDuration > 0 && pos >= llDuration ? pos - 1 : pos);
}

// Moves the current position by llDelta; no seek when the position cannot be read.
HRESULT SeekBy(CPlayerApp& app, LONGLONG llDelta) {
    ComPtr<IMediaSeeking> pMS;
    HRESULT hr = StartSeek(app, pMS);
    if (FAILED(hr))
        return hr;
    LONGLONG pos = 0;
    hr = Reported(pMS->GetPositions(&pos, nullptr), "pMS->GetPositions(&pos, NULL)");
    if (FAILED(hr))
        return hr;
    return SeekWithin(app, pMS.Get(), pos, llDelta);
}

}  // namespace

HRESULT CPlayerApp::OnRewind() { return SeekBy(*this, -kUnitsPerSecond); }

HRESULT CPlayerApp::OnFastForward() { return SeekBy(*this, kUnitsPerSecond); }

HRESULT CPlayerApp::OnPrevious(LONGLONG llSeconds) {
    ComPtr<IMediaSeeking> pMS;
    const HRESULT hr = StartSeek(*this, pMS);
    if (FAILED(hr))
        return hr;
    // One second after the given one; a count too large for the 100-ns scale seeks to an end.
    constexpr LONGLONG kMaxSeconds = LLONG_MAX / kUnitsPerSecond;
    constexpr LONGLONG kMinSeconds = LLONG_MIN / kUnitsPerSecond;
    const LONGLONG llClamped =
        llSeconds > kMaxSeconds ? kMaxSeconds : (llSeconds < kMinSeconds ? kMinSeconds : llSeconds);
    return SeekWithin(*this, pMS.Get(), llClamped * kUnitsPerSecond, kUnitsPerSecond);
}

HRESULT CPlayerApp::OnNext() {
    ComPtr<IMediaSeeking> pMS;
    HRESULT hr = StartSeek(*this, pMS);
    if (FAILED(hr))
        return hr;
    LONGLONG pos = 0;
    hr = Reported(pMS->GetPositions(nullptr, &pos), "pMS->GetPositions(NULL, &pos)");
    if (FAILED(hr))
        return hr;
    return SeekWithin(*this, pMS.Get(), pos, 0);
}
