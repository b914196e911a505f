#include "app/PlayerApp.h"

HRESULT CPlayerApp::OnFilterOpen() { return E_ABORT; }
