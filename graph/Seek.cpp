// Seeking: one second back or forward within the media, to a given second (the slider's
// seek), and to the stop position. Rewind and fast forward also set the position display;
// the others leave it to their callers.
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
LONGLONG Moved(LONGLONG pos, LONGLONG llDelta, LONGLONG llDuration) {
    const LONGLONG llEnd = llDuration > 0 ? llDuration : 0;
    pos = pos < 0 ? 0 : (pos > llEnd ? llEnd : pos);
    if (llDelta >= 0)
        return llEnd - pos < llDelta ? llEnd : pos + llDelta;
    return pos < -llDelta ? 0 : pos + llDelta;
}

// Moves the current position by llDelta, kept within the media; no seek when the position or
// the length cannot be read.
HRESULT SeekBy(CPlayerApp& app, LONGLONG llDelta) {
    ComPtr<IMediaSeeking> pMS;
    HRESULT hr = StartSeek(app, pMS);
    if (FAILED(hr))
        return hr;
    LONGLONG pos = 0;
    hr = Reported(pMS->GetPositions(&pos, nullptr), "pMS->GetPositions(&pos, NULL)");
    if (FAILED(hr))
        return hr;
    LONGLONG llDuration = 0;
    hr = Reported(pMS->GetDuration(&llDuration), "pMS->GetDuration(&llDuration)");
    if (FAILED(hr))
        return hr;
    pos = Moved(pos, llDelta, llDuration);
    const LONG s = static_cast<LONG>(static_cast<ULONG>(pos / kUnitsPerSecond));
    app.m_llSeekPos = s;
    app.SetClock(s);
    // Moved off the start after a Stop: the next Play goes on from here, not from zero.
    app.m_bStopped = false;
    return SeekInPlace(app.m_pGB.Get(), pMS.Get(), pos);
}

}  // namespace

HRESULT CPlayerApp::OnRewind() { return SeekBy(*this, -kUnitsPerSecond); }

HRESULT CPlayerApp::OnFastForward() { return SeekBy(*this, kUnitsPerSecond); }

HRESULT CPlayerApp::OnPrevious(LONGLONG llSeconds) {
    ComPtr<IMediaSeeking> pMS;
    const HRESULT hr = StartSeek(*this, pMS);
    if (FAILED(hr))
        return hr;
    // One second after the given one; a count too large for the 100-ns scale seeks to its end.
    constexpr LONGLONG kMaxSeconds = LLONG_MAX / kUnitsPerSecond - 1;
    constexpr LONGLONG kMinSeconds = LLONG_MIN / kUnitsPerSecond;
    const LONGLONG llClamped =
        llSeconds > kMaxSeconds ? kMaxSeconds : (llSeconds < kMinSeconds ? kMinSeconds : llSeconds);
    return SeekInPlace(m_pGB.Get(), pMS.Get(), llClamped * kUnitsPerSecond + kUnitsPerSecond);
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
    return SeekInPlace(m_pGB.Get(), pMS.Get(), pos);
}
