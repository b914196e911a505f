#include "app/PlayerApp.h"

HRESULT CPlayerApp::OnFileClose() { return E_ABORT; }
