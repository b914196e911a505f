// A player on the window of a longer-lived one (PlayerWindow), over whatever creates its
// graphs (Wine's own graph manager unless a test redirected the creation): the commands open
// through a scripted dialog, and what a test leaves open is closed when it goes.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <string>

#include "app/PlayerApp.h"
#include "tests/win/support/ScriptedDialog.h"

class RealPlayer {
public:
    // The dialog picks path, if one is given.
    explicit RealPlayer(const CPlayerApp& host, const std::string& path = {});
    ~RealPlayer();  // closes an open graph (expecting S_OK) and gives the window back
    RealPlayer(const RealPlayer&) = delete;
    RealPlayer& operator=(const RealPlayer&) = delete;

    // Open with the dialog picking path.
    HRESULT Open(const std::string& path);
    // The open graph's filter of that name, or null.
    Microsoft::WRL::ComPtr<IBaseFilter> Filter(const wchar_t* name) const;
    // Whether that filter has a pin of that name, connected.
    bool Connected(const wchar_t* name, const wchar_t* pinName) const;

    CPlayerApp app;
    ScriptedDialog dialog;
};
