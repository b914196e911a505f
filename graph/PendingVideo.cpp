// Stand-ins until the volume, balance and video window handlers land.
#include "app/PlayerApp.h"

HRESULT CPlayerApp::OnVolume(BOOL) { return E_ABORT; }
HRESULT CPlayerApp::OnBalance(BOOL) { return E_ABORT; }
HRESULT CPlayerApp::OnSize() { return E_ABORT; }
HRESULT CPlayerApp::OnFullScreen() { return E_ABORT; }
HRESULT CPlayerApp::EnterFullScreen() { return E_ABORT; }
HRESULT CPlayerApp::LeaveFullScreen() { return E_ABORT; }
