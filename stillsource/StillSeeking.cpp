// IMediaSeeking of the still-picture output pin. The media lasts 0 units: every position is
// 0, and a seek anywhere is a seek to the frame, which goes out again when streaming. Only
// media time (100-ns units) is offered.
#include "stillsource/StillOutputPin.h"

namespace {

// Playing backwards is left out, in keeping with SetRate, which refuses negative rates.
constexpr DWORD kCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                                AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetCurrentPos |
                                AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;

// A format argument: null stands for the current one, which is always media time.
bool IsMediaTime(const GUID* pFormat) { return !pFormat || *pFormat == TIME_FORMAT_MEDIA_TIME; }

HRESULT ZeroPosition(LONGLONG* pPosition) {
    if (!pPosition)
        return E_POINTER;
    *pPosition = 0;
    return S_OK;
}

// Both positions are 0; either pointer may be null, not both.
HRESULT ZeroPositions(LONGLONG* pFirst, LONGLONG* pSecond) {
    if (!pFirst && !pSecond)
        return E_POINTER;
    if (pFirst)
        *pFirst = 0;
    if (pSecond)
        *pSecond = 0;
    return S_OK;
}

// Looks at the positioning mode alone. Modifier bits such as AM_SEEKING_ReturnTime are masked off,
// so a call that only asks for the time back does not count as a seek.
bool Positions(DWORD dwFlags) {
    return (dwFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_NoPositioning;
}

}  // namespace

HRESULT STDMETHODCALLTYPE CStillOutputPin::GetCapabilities(DWORD* pCapabilities) {
    if (!pCapabilities)
        return E_POINTER;
    *pCapabilities = kCapabilities;
    return S_OK;
}

// Narrows the caller's set to what is offered and grades the result. Asking for absolute seeking
// and backward playback leaves absolute seeking and returns S_FALSE; backward playback alone
// leaves 0 and returns E_FAIL; an empty set returns S_OK.
HRESULT STDMETHODCALLTYPE CStillOutputPin::CheckCapabilities(DWORD* pCapabilities) {
    if (!pCapabilities)
        return E_POINTER;
    const DWORD asked = *pCapabilities;
    *pCapabilities = asked & kCapabilities;
    if (*pCapabilities == asked)
        return S_OK;
    return *pCapabilities ? S_FALSE : E_FAIL;
}

HRESULT STDMETHODCALLTYPE CStillOutputPin::IsFormatSupported(const GUID* pFormat) {
    if (!pFormat)
        return E_POINTER;
    // S_FALSE is a success code, so a caller has to compare with S_OK rather than use SUCCEEDED.
    return *pFormat == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CStillOutputPin::QueryPreferredFormat(GUID* pFormat) {
    return GetTimeFormat(pFormat);
}

HRESULT STDMETHODCALLTYPE CStillOutputPin::GetTimeFormat(GUID* pFormat) {
    if (!pFormat)
        return E_POINTER;
    *pFormat = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CStillOutputPin::IsUsingTimeFormat(const GUID* pFormat) {
    return IsFormatSupported(pFormat);  // the one format offered is the one in use
}

HRESULT STDMETHODCALLTYPE CStillOutputPin::SetTimeFormat(const GUID* pFormat) {
    if (!pFormat)
        return E_POINTER;
    // Nothing is stored, since the format cannot change; another format is an error here, not the
    // S_FALSE of IsFormatSupported.
    return *pFormat == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}

HRESULT STDMETHODCALLTYPE CStillOutputPin::GetDuration(LONGLONG* pDuration) {
    return ZeroPosition(pDuration);
}

HRESULT STDMETHODCALLTYPE CStillOutputPin::GetStopPosition(LONGLONG* pStop) {
    return ZeroPosition(pStop);
}

HRESULT STDMETHODCALLTYPE CStillOutputPin::GetCurrentPosition(LONGLONG* pCurrent) {
    return ZeroPosition(pCurrent);
}

HRESULT STDMETHODCALLTYPE CStillOutputPin::ConvertTimeFormat(LONGLONG* pTarget,
                                                             const GUID* pTargetFormat,
                                                             LONGLONG Source,
                                                             const GUID* pSourceFormat) {
    if (!pTarget)
        return E_POINTER;
    // With both sides in media time the value passes through unchanged. It is not forced to 0 like
    // the positions: 5000000 comes back as 5000000.
    if (!IsMediaTime(pTargetFormat) || !IsMediaTime(pSourceFormat))
        return E_INVALIDARG;
    *pTarget = Source;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CStillOutputPin::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags,
                                                        LONGLONG* pStop, DWORD dwStopFlags) {
    const bool seeksCurrent = Positions(dwCurrentFlags);
    // Checked before the lock and before any write, so a refused call changes neither position and
    // restarts nothing.
    if ((seeksCurrent && !pCurrent) || (Positions(dwStopFlags) && !pStop))
        return E_POINTER;
    // Restart needs this lock and waits for the delivery thread while holding it, which works only
    // because that thread does not take it.
    CAutoLock lock(m_pLock);
    // Whatever was asked, the media has one position: 0.
    if ((dwCurrentFlags & AM_SEEKING_ReturnTime) && pCurrent)
        *pCurrent = 0;
    if ((dwStopFlags & AM_SEEKING_ReturnTime) && pStop)
        *pStop = 0;
    // A change of the stop position alone does not send the frame again. Restart itself returns
    // S_OK without flushing when the pin is not active.
    return seeksCurrent ? Restart() : S_OK;
}

HRESULT STDMETHODCALLTYPE CStillOutputPin::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
    return ZeroPositions(pCurrent, pStop);
}

HRESULT STDMETHODCALLTYPE CStillOutputPin::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
    return ZeroPositions(pEarliest, pLatest);
}

HRESULT STDMETHODCALLTYPE CStillOutputPin::SetRate(double dRate) {
    // Written as a negated comparison so that NaN is refused along with 0 and negative rates.
    if (!(dRate > 0.0))
        return E_INVALIDARG;
    CAutoLock lock(m_pLock);
    // Takes effect at the next StartDelivery, which copies it to m_dDeliveryRate before creating
    // the thread. A delivery already running keeps its old rate and reads no field that changes
    // under it here.
    m_dRate = dRate;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CStillOutputPin::GetRate(double* pdRate) {
    if (!pdRate)
        return E_POINTER;
    // Pairs with the lock in SetRate, so the rate is not read while another thread writes it.
    CAutoLock lock(m_pLock);
    *pdRate = m_dRate;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CStillOutputPin::GetPreroll(LONGLONG* pllPreroll) {
    return ZeroPosition(pllPreroll);
}
