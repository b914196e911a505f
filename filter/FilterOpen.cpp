// Filtered playback: the open sequence with the mirror filter put into the graph as
// "Dynamic Filter" before rendering, so that the graph builder can route the video through
// it. Runs on the UI thread. Once the filter is in the graph, the graph's reference alone
// keeps it alive; closing the graph destroys it with its pins.
#include <new>

#include "app/Auxiliary.h"
#include "app/PlayerApp.h"
#include "filter/InplaceTransformFilter.h"
#include "graph/OpenDialog.h"

using Microsoft::WRL::ComPtr;

namespace {

void AddDynamicFilter(IGraphBuilder* pGB) {
    // The status is not looked at: a filter missing a pin of its own still works with the
    // kit's default pin in that place.
    HRESULT hrStatus = S_OK;
    CInplaceTransformFilter* pFilter =
        new (std::nothrow) CInplaceTransformFilter(nullptr, &hrStatus);
    // Takes the first reference (the count is 0 after construction).
    const ComPtr<IBaseFilter> pDynamicFilter = pFilter;
    if (!pDynamicFilter)
        return;
    const HRESULT hr = pGB->AddFilter(pDynamicFilter.Get(), L"Dynamic Filter");
    if (FAILED(hr))
        DebugMsg("FAILED(hr=0x%x) in m_pGB->AddFilter(pDynamicFilter, L\"Dynamic Filter\")\n", hr);
}

}  // namespace

HRESULT CPlayerApp::OnFilterOpen() {
    // A dialog of its own: this command's first use gives the pictures folder whatever
    // Open has done, and does not spend Open's.
    static MediaOpenDialog s_dialog;
    return OpenMediaGraph(s_dialog, &AddDynamicFilter);
}
