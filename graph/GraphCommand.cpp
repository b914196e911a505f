#include "graph/GraphCommand.h"

#include "app/PlayerApp.h"
#include "graph/VideoWindow.h"

using Microsoft::WRL::ComPtr;

HRESULT EnsureGraph(CPlayerApp& app) {
    // Each command sets the graph going again, or leaves it where it is.
    app.m_bStreamEnded = false;
    if (app.m_pGB)
        return S_OK;
    const HRESULT hr = Reported(app.OnFileOpen(), "OnFileOpen()");
    if (FAILED(hr))
        return hr;
    // An open that ended before the graph was created leaves nothing to act on.
    return app.m_pGB ? S_OK : E_ABORT;
}

HRESULT QueryMediaControl(IGraphBuilder* pGB, ComPtr<IMediaControl>& pMC) {
    const HRESULT hr = Reported(
        pGB->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(pMC.GetAddressOf())),
        "m_pGB->QueryInterface(IID_IMediaControl, (void **)&pMC)");
    if (FAILED(hr))
        return hr;
    // A success code with a null pointer becomes E_FAIL, so a caller that tests FAILED may use pMC
    // unchecked.
    return pMC ? S_OK : E_FAIL;
}

HRESULT QueryMediaSeeking(IGraphBuilder* pGB, ComPtr<IMediaSeeking>& pMS) {
    const HRESULT hr = Reported(
        pGB->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(pMS.GetAddressOf())),
        "m_pGB->QueryInterface(IID_IMediaSeeking, (void **)&pMS)");
    if (FAILED(hr))
        return hr;
    return pMS ? S_OK : E_FAIL;
}

HRESULT SeekTo(IMediaSeeking* pMS, LONGLONG pos) {
    return Reported(
        pMS->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
        "pMS->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, NULL, "
        "AM_SEEKING_NoPositioning)");
}

HRESULT SeekInPlace(IGraphBuilder* pGB, IMediaSeeking* pMS, LONGLONG pos) {
    ComPtr<IMediaControl> pMC;
    // Without media control the seek is still tried; only the stop and restart are given up.
    if (FAILED(QueryMediaControl(pGB, pMC)))
        return SeekTo(pMS, pos);
    OAFilterState state = State_Stopped;
    // Still in transition (VFW_S_STATE_INTERMEDIATE), the state given is the one it goes to.
    const HRESULT hrState = Reported(pMC->GetState(0, &state), "pMC->GetState(0, &state)");
    if (FAILED(hrState) || state == State_Stopped)
        return SeekTo(pMS, pos);
    Reported(pMC->Stop(), "pMC->Stop()");
    const HRESULT hr = SeekTo(pMS, pos);
    // Runs after a failed seek too, so playback resumes where it can.
    if (state == State_Running)
        Reported(pMC->Run(), "pMC->Run()");
    else
        Reported(pMC->Pause(), "pMC->Pause()");
    return hr;
}
