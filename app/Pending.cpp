// Stand-in for the URL command until it is built: it finds nothing to act on, as with the URL
// dialog cancelled.
#include "app/PlayerApp.h"

HRESULT CPlayerApp::OnUrlOpen() { return E_ABORT; }
