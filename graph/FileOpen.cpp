// The open sequence: a chosen file becomes a stopped graph with a Sample Grabber, shown in
// the main window below the toolbar, its length on the slider and in the length label, and
// its entry in the running object table. Steps after rendering that fail leave the half-built
// graph in place for the next close.
#include "app/Auxiliary.h"
#include "app/PlayerApp.h"
#include "graph/ComFactory.h"
#include "graph/GraphFilters.h"
#include "graph/OpenDialog.h"
#include "graph/OpenSteps.h"
#include "graph/SharedAudioRenderer.h"
#include "graph/VideoWindow.h"

using Microsoft::WRL::ComPtr;

namespace {

// Sets the caption to the full path and repaints it; window failures do not stop the open.
void ShowPathInCaption(HWND hWnd, const char* pszPath) {
    if (!SetWindowTextA(hWnd, pszPath))
        DebugMsg("ERROR: SetWindowText() failed (Error %ld)\n", GetLastError());
    if (!UpdateWindow(hWnd))
        DebugMsg("ERROR: UpdateWindow() failed (Error %ld)\n", GetLastError());
}

}  // namespace

HRESULT CPlayerApp::OnFileOpen() {
    static MediaOpenDialog s_dialog;
    return OpenMediaGraph(s_dialog, nullptr);
}

HRESULT CPlayerApp::OpenMediaGraph(MediaOpenDialog& dialog, AddFiltersFn addFilters) {
    // Closed before asking: a cancelled dialog still leaves no graph.
    if (m_pGB) {
        const HRESULT hr = Reported(OnFileClose(), "OnFileClose()");
        if (FAILED(hr))
            return hr;
    }
    if (!dialog.Show(m_hWnd, m_szFileName, m_szFileTitle))
        return E_ABORT;

    WCHAR wFileName[MAX_PATH];
    if (!MultiByteToWideChar(CP_ACP, 0, m_szFileName, -1, wFileName, MAX_PATH)) {
        DebugMsg("ERROR: MultiByteToWideChar() failed (Error %ld)\n", GetLastError());
        return LastErrorResult();
    }
    ShowPathInCaption(m_hWnd, m_szFileName);

    HRESULT hr = Reported(
        CreateComObject(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                        reinterpret_cast<void**>(m_pGB.ReleaseAndGetAddressOf())),
        "CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, "
        "(void **)&m_pGB)");
    if (FAILED(hr))
        return hr;
    if (!m_pGB)
        return E_NOINTERFACE;
    // A new graph stands stopped at its start: the first Play starts the clock from zero.
    m_bStopped = true;
    m_bPaused = true;

    // The renderers go in first: rendering tries the filters already in the graph latest
    // first, so the video then passes the grabber and the caller's filters before them.
    AddSharedAudioRenderer(m_pGB.Get(), m_pAudioRenderer);
    const ComPtr<IBaseFilter> pVideoRenderer = AddVideoRenderer(m_pGB.Get());
    AddSampleGrabber(m_pGB.Get(), m_pSG);
    if (addFilters)
        addFilters(m_pGB.Get());

    hr = Reported(m_pGB->RenderFile(wFileName, nullptr), "m_pGB->RenderFile(wFileName, NULL)");
    if (FAILED(hr))
        return hr;
    if (pVideoRenderer)
        RemoveRendererIfUnused(m_pGB.Get(), pVideoRenderer.Get(), "pVideoRenderer");
    // A file without sound: a renderer with nothing to play would still offer the graph its
    // clock. Taken out, it stays the player's for the next graph.
    RemoveSharedAudioRendererIfUnused(m_pGB.Get(), m_pAudioRenderer.Get());

    hr = AttachVideoWindow(*this);
    if (FAILED(hr))
        return hr;
    hr = FitWindowToVideo(*this);
    if (FAILED(hr))
        return hr;
    hr = ReadMediaLength(*this);
    if (FAILED(hr))
        return hr;
    NotifyMainWindow(*this);

    hr = RegisterGraphInRot(m_pGB.Get(), &m_dwGraphRegister);
    if (FAILED(hr)) {
        DebugMsg("Failed to register filter graph with ROT!  hr=0x%x", hr);
        m_dwGraphRegister = 0;
    }
    return S_OK;
}
