// Stand-ins for the still capture and URL commands until they are built: each finds nothing
// to act on, as with no grabber in the graph and the URL dialog cancelled.
#include "app/PlayerApp.h"

void CPlayerApp::OnScreenShot() {}
void CPlayerApp::OnCaptureOpen() {}
HRESULT CPlayerApp::OnCaptureOpen2() { return S_OK; }
