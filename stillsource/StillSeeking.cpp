// IMediaSeeking of the still-picture output pin, in media time (100-ns units) only. A still
// picture lasts 0 units: every position is 0, and a seek anywhere is a seek to the frame,
// which goes out again when streaming. An animation lasts its plays (one play when it loops
// forever); a seek that moves the current position goes on from the frame shown there.
#include "stillsource/StillOutputPin.h"
#include "stillsource/StillSourceFilter.h"

namespace {

// Playing backwards is left out, in keeping with SetRate, which refuses negative rates.
constexpr DWORD kCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                                AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetCurrentPos |
                                AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;

// A format argument: null stands for the current one, which is always media time.
bool IsMediaTime(const GUID* pFormat) { return !pFormat || *pFormat == TIME_FORMAT_MEDIA_TIME; }

// Looks at the positioning mode alone. Modifier bits such as AM_SEEKING_ReturnTime are masked off,
// so a call that only asks for the time back does not count as a seek.
bool Positions(DWORD dwFlags) {
    return (dwFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_NoPositioning;
}

// The position a SetPositions argument asks for, from the one there is, within 0 .. duration.
LONGLONG NewPosition(LONGLONG asked, DWORD dwFlags, LONGLONG current, LONGLONG duration) {
    LONGLONG position = current;
    switch (dwFlags & AM_SEEKING_PositioningBitsMask) {
    case AM_SEEKING_AbsolutePositioning:
        position = asked;
        break;
    case AM_SEEKING_RelativePositioning:
    case AM_SEEKING_IncrementalPositioning:
        position = current + asked;
        break;
    default:
        break;
    }
    return position < 0 ? 0 : position > duration ? duration : position;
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

// The picture does not change while anything can ask: no lock.
HRESULT STDMETHODCALLTYPE CStillOutputPin::GetDuration(LONGLONG* pDuration) {
    if (!pDuration)
        return E_POINTER;
    *pDuration = Duration();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CStillOutputPin::GetStopPosition(LONGLONG* pStop) {
    if (!pStop)
        return E_POINTER;
    CAutoLock lock(&m_csPositions);
    *pStop = m_llStop;
    return S_OK;
}

// The start of the last frame sent; none sent since the last seek, the seek's position.
HRESULT STDMETHODCALLTYPE CStillOutputPin::GetCurrentPosition(LONGLONG* pCurrent) {
    if (!pCurrent)
        return E_POINTER;
    *pCurrent = m_llShown;
    return S_OK;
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
    const bool seeksStop = Positions(dwStopFlags);
    if ((seeksCurrent && !pCurrent) || (seeksStop && !pStop))
        return E_POINTER;
    CAutoLock lock(m_pLock);
    {
        CAutoLock positions(&m_csPositions);
        const LONGLONG duration = Duration();
        if (seeksCurrent)
            m_llStart = NewPosition(*pCurrent, dwCurrentFlags, m_llShown, duration);
        if (seeksStop)
            m_llStop = NewPosition(*pStop, dwStopFlags, m_llStop, duration);
        if ((dwCurrentFlags & AM_SEEKING_ReturnTime) && pCurrent)
            *pCurrent = m_llStart;
        if ((dwStopFlags & AM_SEEKING_ReturnTime) && pStop)
            *pStop = m_llStop;
    }
    return seeksCurrent ? Restart() : S_OK;
}

HRESULT STDMETHODCALLTYPE CStillOutputPin::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
    if (!pCurrent && !pStop)
        return E_POINTER;
    CAutoLock lock(&m_csPositions);
    if (pCurrent)
        *pCurrent = m_llShown;
    if (pStop)
        *pStop = m_llStop;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CStillOutputPin::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
    if (!pEarliest && !pLatest)
        return E_POINTER;
    if (pEarliest)
        *pEarliest = 0;
    if (pLatest)
        *pLatest = Duration();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CStillOutputPin::SetRate(double dRate) {
    if (!(dRate > 0.0))
        return E_INVALIDARG;
    CAutoLock lock(&m_csPositions);
    m_dRate = dRate;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CStillOutputPin::GetRate(double* pdRate) {
    if (!pdRate)
        return E_POINTER;
    CAutoLock lock(&m_csPositions);
    *pdRate = m_dRate;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CStillOutputPin::GetPreroll(LONGLONG* pllPreroll) {
    if (!pllPreroll)
        return E_POINTER;
    *pllPreroll = 0;
    return S_OK;
}
