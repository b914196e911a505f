#include "app/PlayerApp.h"

HRESULT CPlayerApp::OnGraphNotify(LPARAM) { return E_ABORT; }
