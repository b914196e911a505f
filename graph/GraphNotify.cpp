// WM_GRAPHNOTIFY: empties the graph's event queue. The user's abort (the video window closed)
// is acted on and the stream's end noted; every event's parameters are freed.
#include <evcode.h>

#include "app/PlayerApp.h"
#include "graph/VideoWindow.h"

using Microsoft::WRL::ComPtr;

HRESULT CPlayerApp::OnGraphNotify(LPARAM) {
    // A message still queued when the graph was closed finds nothing.
    if (!m_pGB)
        return E_ABORT;
    ComPtr<IMediaEventEx> pME;
    HRESULT hr = Reported(
        m_pGB->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(pME.GetAddressOf())),
        "m_pGB->QueryInterface(IID_IMediaEventEx, (void **)&pME)");
    if (FAILED(hr))
        return hr;
    if (!pME)
        return E_FAIL;
    hr = S_OK;
    long lEventCode = 0;
    LONG_PTR lParam1 = 0;
    LONG_PTR lParam2 = 0;
    while (SUCCEEDED(pME->GetEvent(&lEventCode, &lParam1, &lParam2, 0))) {
        if (lEventCode == EC_USERABORT)
            OnStop();
        else if (lEventCode == EC_COMPLETE)
            m_bStreamEnded = true;
        // Not reported: the queue is emptied all the same.
        hr = pME->FreeEventParams(lEventCode, lParam1, lParam2);
    }
    return hr;
}
