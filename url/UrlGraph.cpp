/*
 * Puts a video renderer into the graph, renders the named source with a step chosen by its scheme,
 * and drops the renderer if nothing used it.
 */
#include "url/UrlGraph.h"

#include <wrl/client.h>

#include "graph/BoundedRender.h"
#include "graph/GraphFilters.h"
#include "graph/HttpSource.h"
#include "graph/VideoWindow.h"

using Microsoft::WRL::ComPtr;

HRESULT RenderUrl(IGraphBuilder* pGB, const WCHAR* wFileName) {
    const ComPtr<IBaseFilter> pVideoRenderer = AddVideoRenderer(pGB);
    const HRESULT hr = Reported(
        RenderWithin(pGB, wFileName, IsHttpName(wFileName) ? &RenderHttpSource : &RenderFileStep),
        "m_pGB->RenderFile(wFileName, NULL)");
    if (FAILED(hr))
        return hr;
    // A null renderer does not stop the render; there is then nothing to take out.
    if (pVideoRenderer)
        RemoveRendererIfUnused(pGB, pVideoRenderer.Get(), "pVideoRenderer");
    return S_OK;
}
