/*
 * Runs player commands against a borrowed window, with the file choice scripted in advance, and
 * looks up filters and pins in the graph that results.
 */
#include "tests/win/support/RealPlayer.h"

#include <gtest/gtest.h>

#include "tests/win/support/PlayerWindow.h"

using Microsoft::WRL::ComPtr;

RealPlayer::RealPlayer(const CPlayerApp& host, const std::string& path) {
    BorrowWindow(app, host);
    if (!path.empty())
        dialog.Choose(path);
}

RealPlayer::~RealPlayer() {
    // Closing comes before ReturnWindow, while the application still has its window handles.
    if (app.m_pGB) {
        EXPECT_EQ(S_OK, app.OnFileClose());
    }
    ReturnWindow(app);
}

HRESULT RealPlayer::Open(const std::string& path) {
    dialog.Choose(path);
    return app.OnFileOpen();
}

ComPtr<IBaseFilter> RealPlayer::Filter(const wchar_t* name) const {
    ComPtr<IBaseFilter> filter;
    if (app.m_pGB && FAILED(app.m_pGB->FindFilterByName(name, &filter)))
        filter.Reset();  // nothing is taken from an out pointer after a failure
    return filter;
}

bool RealPlayer::Connected(const wchar_t* name, const wchar_t* pinName) const {
    const ComPtr<IBaseFilter> filter = Filter(name);
    ComPtr<IPin> pin;
    ComPtr<IPin> peer;
    // ConnectedTo fails on an unconnected pin, so its success alone answers the question; a
    // missing graph, filter or pin gives false.
    return filter && SUCCEEDED(filter->FindPin(pinName, &pin)) && pin &&
           SUCCEEDED(pin->ConnectedTo(&peer));
}
