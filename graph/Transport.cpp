#include "app/PlayerApp.h"

HRESULT CPlayerApp::OnPlay() { return E_ABORT; }
HRESULT CPlayerApp::OnPause() { return E_ABORT; }
HRESULT CPlayerApp::OnStop() { return E_ABORT; }
