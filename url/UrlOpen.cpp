// The URL command: a URL picked or typed in the URL dialog becomes a graph shown in the main
// window whose sound goes into the WAV file instead of the speakers. The graph is left
// stopped; the routing runs it right after. Runs on the user-interface thread.
#include "app/Auxiliary.h"
#include "app/PlayerApp.h"
#include "app/Settings.h"
#include "graph/BoundedRender.h"
#include "graph/OpenSteps.h"
#include "graph/VideoWindow.h"
#include "url/RenderURLDlg.h"
#include "url/UrlAudioBranch.h"
#include "url/UrlGraph.h"

using Microsoft::WRL::ComPtr;

HRESULT CPlayerApp::OnUrlOpen() {
    // Closed before asking: a cancelled dialog still leaves no graph.
    if (m_pGB) {
        const HRESULT hr = Reported(OnFileClose(), "OnFileClose()");
        if (FAILED(hr))
            return hr;
    }
    if (ShowUrlDialog(m_hInstance, m_hWnd, m_szFileName, MAX_PATH) != IDOK)
        return E_ABORT;

    // The dialog hands the text back wide, as the graph takes it: no conversion on the way.
    const wchar_t* wFileName = m_szFileName;
    ShowInCaption(m_hWnd, m_szFileName);

    HRESULT hr = CreateFilterGraph(*this);
    if (FAILED(hr))
        return hr;
    m_bStillPicture = false;  // the still source is the ordinary open's
    hr = RenderUrl(m_pGB.Get(), wFileName);
    if (hr == kRenderTimedOut)
        AbandonGraph(*this);
    if (FAILED(hr))
        return hr;
    hr = AttachVideoWindow(*this);
    if (FAILED(hr))
        return hr;
    hr = FitWindowToVideo(*this);
    if (FAILED(hr))
        return hr;
    hr = NotifyMainWindow(*this);
    if (FAILED(hr))
        return hr;
    RegisterGraph(*this);
    RouteAudioToWavFile(*this, GetWavOutputPath());
    return S_OK;
}

HRESULT CPlayerApp::FindNthPin(IBaseFilter* pFilter, PIN_DIRECTION direction, int n, IPin** ppPin) {
    if (!ppPin)
        return E_POINTER;
    *ppPin = nullptr;
    if (!pFilter)
        return E_POINTER;
    ComPtr<IEnumPins> pEnum;
    HRESULT hr = pFilter->EnumPins(pEnum.GetAddressOf());
    if (FAILED(hr))
        return hr;
    if (!pEnum)
        return E_FAIL;
    hr = pEnum->Reset();
    if (FAILED(hr))
        return hr;
    ComPtr<IPin> pPin;
    while (pEnum->Next(1, pPin.ReleaseAndGetAddressOf(), nullptr) == S_OK && pPin) {
        // No direction at all unless the query gives one, so a failed query never matches.
        PIN_DIRECTION pinDirection = static_cast<PIN_DIRECTION>(3);
        if (FAILED(pPin->QueryDirection(&pinDirection)) || pinDirection != direction)
            continue;
        if (n == 0) {
            *ppPin = pPin.Detach();
            return S_OK;
        }
        --n;
    }
    return E_FAIL;
}
