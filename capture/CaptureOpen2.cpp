// Picture-open: closes the media, so that the Play the routing runs next asks for a file
// with the ordinary open dialog, whose filters offer pictures too.
#include "app/PlayerApp.h"
#include "graph/VideoWindow.h"

HRESULT CPlayerApp::OnCaptureOpen2() {
    if (!m_pGB)
        return S_OK;
    const HRESULT hr = Reported(OnFileClose(), "OnFileClose()");
    return FAILED(hr) ? hr : S_OK;
}
