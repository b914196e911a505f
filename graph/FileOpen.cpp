// The open sequence: a chosen file becomes a stopped graph with a Sample Grabber, shown in
// the main window below the toolbar, its length on the slider and in the length label, and
// its entry in the running object table. Steps after rendering that fail leave the half-built
// graph in place for the next close.
#include "app/Auxiliary.h"
#include "app/PlayerApp.h"
#include "graph/BoundedRender.h"
#include "graph/ComFactory.h"
#include "graph/GraphFilters.h"
#include "graph/HttpSource.h"
#include "graph/OpenDialog.h"
#include "graph/OpenSteps.h"
#include "graph/SharedAudioRenderer.h"
#include "graph/PictureRouting.h"
#include "graph/VideoWindow.h"

using Microsoft::WRL::ComPtr;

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

    // The dialog hands the name back wide, as the graph takes it: no conversion on the way.
    const wchar_t* wFileName = m_szFileName;
    ShowInCaption(m_hWnd, m_szFileName);

    HRESULT hr = CreateFilterGraph(*this);
    if (FAILED(hr))
        return hr;

    const bool http = IsHttpName(wFileName);
    m_bStillPicture = !http && IsStillPictureName(wFileName);
    m_bStreamEnded = false;
    // The renderers go in first: rendering tries the filters already in the graph latest
    // first, so the video then passes the grabber and the caller's filters before them. A
    // picture has no sound, and a sound renderer would only be taken out again: creating the
    // first one takes about a sixth of the time that decoding a 12-megapixel photo does.
    if (!m_bStillPicture)
        AddSharedAudioRenderer(m_pGB.Get(), m_pAudioRenderer);
    const ComPtr<IBaseFilter> pVideoRenderer = AddVideoRenderer(m_pGB.Get());
    AddSampleGrabber(m_pGB.Get(), m_pSG);
    if (addFilters)
        addFilters(m_pGB.Get());

    // Pictures and http(s) names through sources of ours; a failure there is the name's
    // render failure.
    const RenderStep step = http              ? &RenderHttpSource
                            : m_bStillPicture ? &RenderStillPicture
                                              : &RenderFileStep;
    hr = Reported(RenderWithin(m_pGB.Get(), wFileName, step), "m_pGB->RenderFile(wFileName, NULL)");
    if (hr == kRenderTimedOut) {
        AbandonGraph(*this);
        return hr;
    }
    // After a failure too: a renderer left in the graph would show a window of its own once
    // the graph runs.
    if (pVideoRenderer)
        RemoveRendererIfUnused(m_pGB.Get(), pVideoRenderer.Get(), "pVideoRenderer");
    if (FAILED(hr))
        return hr;
    // A file without sound: a renderer with nothing to play would still offer the graph its
    // clock. Taken out, it stays the player's for the next graph.
    RemoveSharedAudioRendererIfUnused(m_pGB.Get(), m_pAudioRenderer.Get());
    KeepSharedAudioRendererToItsFormat(m_pGB.Get(), m_pAudioRenderer, m_audioRendererFormat);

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
    if (m_bStillPicture)
        CueStillPicture(*this);
    RegisterGraph(*this);
    return S_OK;
}
