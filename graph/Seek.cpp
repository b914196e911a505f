#include "app/PlayerApp.h"

HRESULT CPlayerApp::OnRewind() { return E_ABORT; }
HRESULT CPlayerApp::OnFastForward() { return E_ABORT; }
HRESULT CPlayerApp::OnPrevious(LONGLONG) { return E_ABORT; }
HRESULT CPlayerApp::OnNext() { return E_ABORT; }
