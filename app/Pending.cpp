// Stand-ins for the still capture and URL commands until they are built: each finds nothing
// to act on, as with no grabber, no dialog confirmed and no graph open.
#include "app/PlayerApp.h"

HRESULT CPlayerApp::OnScreenShot() { return S_OK; }
void CPlayerApp::OnCaptureOpen() {}
HRESULT CPlayerApp::OnCaptureOpen2() { return S_OK; }
HRESULT CPlayerApp::OnUrlOpen() { return E_ABORT; }
