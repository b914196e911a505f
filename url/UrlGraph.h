// The source side of the URL graph: the filters that turn the URL into streams, rendered to
// their renderers. The one place that knows how a name becomes a graph, so that a reader of
// ours for names the platform cannot open goes in here.
#pragma once

#include <windows.h>
#include <dshow.h>

// Renders wFileName into pGB with the GDI video renderer in the graph first, as the ordinary
// open does, so that the video shows inside the main window; the renderer is taken out again
// when the stream has no video. http:// and https:// names go through the URL reader
// (graph/HttpSource.h), others through RenderFile. A failed render is reported and returned.
HRESULT RenderUrl(IGraphBuilder* pGB, const WCHAR* wFileName);
