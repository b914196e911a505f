#include "graph/StillPicture.h"

#include <wrl/client.h>

#include <cwchar>

#include "app/PlayerApp.h"
#include "graph/GraphCommand.h"
#include "graph/OwnFilter.h"
#include "graph/VideoWindow.h"
#include "stillsource/StillSourceClsid.h"

using Microsoft::WRL::ComPtr;

const wchar_t kStillSourceName[] = L"Still Picture";

namespace {

const wchar_t* const kPictureExtensions[] = {L"bmp", L"jpg", L"jpeg", L"png",
                                             L"gif", L"tif", L"tiff"};

// The source's one pin: its first output.
HRESULT SourceOutput(IBaseFilter* pSource, ComPtr<IPin>& pPin) {
    ComPtr<IEnumPins> pEnum;
    HRESULT hr = Reported(pSource->EnumPins(pEnum.GetAddressOf()), "pSource->EnumPins(&pEnum)");
    if (FAILED(hr))
        return hr;
    ComPtr<IPin> pCandidate;
    while ((hr = pEnum->Next(1, pCandidate.ReleaseAndGetAddressOf(), nullptr)) == S_OK) {
        PIN_DIRECTION direction = PINDIR_INPUT;
        if (SUCCEEDED(pCandidate->QueryDirection(&direction)) && direction == PINDIR_OUTPUT) {
            pPin = pCandidate;
            return S_OK;
        }
    }
    return Reported(FAILED(hr) ? hr : VFW_E_NOT_FOUND, "pEnum->Next(1, &pPin, NULL)");
}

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
    ComPtr<IBaseFilter> pSource;
    HRESULT hr = Reported(CreateOwnFilter(CLSID_StillSource, kStillSourceDll, IID_IBaseFilter,
                                          reinterpret_cast<void**>(pSource.GetAddressOf())),
                          "CreateOwnFilter(CLSID_StillSource, L\"stillsource.dll\", "
                          "IID_IBaseFilter, (void **)&pSource)");
    if (FAILED(hr))
        return hr;
    hr = Reported(pGB->AddFilter(pSource.Get(), kStillSourceName),
                  "m_pGB->AddFilter(pSource, L\"Still Picture\")");
    if (FAILED(hr))
        return hr;
    ComPtr<IFileSourceFilter> pFileSource;
    hr = Reported(pSource->QueryInterface(IID_IFileSourceFilter,
                                          reinterpret_cast<void**>(pFileSource.GetAddressOf())),
                  "pSource->QueryInterface(IID_IFileSourceFilter, (void **)&pFileSource)");
    if (FAILED(hr))
        return hr;
    hr = Reported(pFileSource->Load(wFileName, nullptr), "pFileSource->Load(wFileName, NULL)");
    if (FAILED(hr))
        return hr;
    ComPtr<IPin> pOutput;
    hr = SourceOutput(pSource.Get(), pOutput);
    if (FAILED(hr))
        return hr;
    return Reported(pGB->Render(pOutput.Get()), "m_pGB->Render(pOutput)");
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
    // Every position of a still picture is its start; the seek has the frame sent again.
    SeekInPlace(app.m_pGB.Get(), pMS.Get(), 0);
    ComPtr<IMediaControl> pMC;
    if (SUCCEEDED(QueryMediaControl(app.m_pGB.Get(), pMC)))
        WaitForFrame(pMC.Get());
}
