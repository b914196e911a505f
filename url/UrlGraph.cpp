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
    // After a failure too: a renderer left in the graph would show a window of its own once
    // the graph runs. A render given up still holds the graph, which is not touched again.
    if (pVideoRenderer && hr != kRenderTimedOut)
        RemoveRendererIfUnused(pGB, pVideoRenderer.Get(), "pVideoRenderer");
    return FAILED(hr) ? hr : S_OK;
}
