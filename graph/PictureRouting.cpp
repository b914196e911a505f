#include "graph/PictureRouting.h"

#include <wrl/client.h>

#include <cwchar>

#include "app/PlayerApp.h"
#include "graph/GraphCommand.h"
#include "graph/OwnSource.h"
#include "graph/VideoWindow.h"
#include "stillsource/StillSourceClsid.h"

using Microsoft::WRL::ComPtr;

const wchar_t kStillSourceName[] = L"Still Picture";

namespace {

const wchar_t* const kPictureExtensions[] = {L"bmp", L"jpg", L"jpeg", L"png",
                                             L"gif", L"tif", L"tiff"};

// Waits, at most kFrameWaitMs, until the renderer holds the frame. The graph's thread draws it,
// but Wine puts that drawing on the screen only when a thread of the window's own next goes
// to its message queue: so this thread goes back to its messages after the drawing, not
// before, and the picture shows without waiting for the next input or timer.
void WaitForFrame(IMediaControl* pMC) {
    constexpr LONG kFrameWaitMs = 2000;
    OAFilterState state = State_Stopped;
    Reported(pMC->GetState(kFrameWaitMs, &state), "pMC->GetState(2000, &state)");
}

bool HoldsStillPicture(IGraphBuilder* pGB) {
    ComPtr<IBaseFilter> pSource;
    return SUCCEEDED(pGB->FindFilterByName(kStillSourceName, pSource.GetAddressOf())) && pSource;
}

}  // namespace

bool IsStillPictureName(const wchar_t* pszFileName) {
    if (!pszFileName)
        return false;
    const wchar_t* dot = nullptr;
    for (const wchar_t* p = pszFileName; *p; ++p) {
        if (*p == L'.')
            dot = p;
        else if (*p == L'\\' || *p == L'/' || *p == L':')
            dot = nullptr;  // a dot in a folder's name is no extension
    }
    if (!dot)
        return false;
    for (const wchar_t* extension : kPictureExtensions)
        if (lstrcmpiW(dot + 1, extension) == 0)
            return true;
    return false;
}

HRESULT RenderStillPicture(IGraphBuilder* pGB, const wchar_t* wFileName) {
    static const OwnSourceClass kStillSource = {
        &CLSID_StillSource, kStillSourceDll, kStillSourceName,
        "CreateOwnFilter(CLSID_StillSource, L\"stillsource.dll\", IID_IBaseFilter, "
        "(void **)&pSource)",
        "m_pGB->AddFilter(pSource, L\"Still Picture\")"};
    return RenderOwnSource(pGB, kStillSource, wFileName);
}

void CueStillPicture(CPlayerApp& app) {
    ComPtr<IMediaControl> pMC;
    if (FAILED(QueryMediaControl(app.m_pGB.Get(), pMC)))
        return;
    // S_FALSE while the renderer waits for the frame, which is on its way.
    Reported(pMC->Pause(), "pMC->Pause()");
    WaitForFrame(pMC.Get());
}

void RefreshStillPicture(CPlayerApp& app) {
    // The flag spares other graphs any call; the filter confirms it (a graph opened by other
    // means since has none).
    if (!app.m_bStillPicture || !app.m_pGB || !HoldsStillPicture(app.m_pGB.Get()))
        return;
    ComPtr<IMediaSeeking> pMS;
    if (FAILED(QueryMediaSeeking(app.m_pGB.Get(), pMS)))
        return;
    ComPtr<IMediaControl> pMC;
    if (FAILED(QueryMediaControl(app.m_pGB.Get(), pMC)))
        return;
    OAFilterState state = State_Stopped;
    LONGLONG llDuration = 0;
    LONGLONG llPosition = 0;
    if (FAILED(Reported(pMC->GetState(0, &state), "pMC->GetState(0, &state)")) ||
        FAILED(Reported(pMS->GetDuration(&llDuration), "pMS->GetDuration(&llDuration)")) ||
        FAILED(
            Reported(pMS->GetCurrentPosition(&llPosition), "pMS->GetCurrentPosition(&llPosition)")))
        return;
    // A playing animation draws its next frame in the new place itself; a seek would only
    // start it again. Once its plays are over nothing more comes, and the seek sends its last
    // frame again.
    if (state == State_Running && llDuration > 0 && !app.m_bStreamEnded)
        return;
    // The seek sends the frame of the current position again: a still picture's only one, or
    // the frame an animation stands on.
    SeekInPlace(app.m_pGB.Get(), pMS.Get(), llPosition);
    WaitForFrame(pMC.Get());
}
