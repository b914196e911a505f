#include "app/PlayerApp.h"

HRESULT CPlayerApp::OnFileOpen() { return E_ABORT; }
