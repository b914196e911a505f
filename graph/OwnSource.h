// Source filters of ours in the playback graph, for names that RenderFile does not route to
// them: the source is created (registered, or from the DLL beside the player), added to the
// graph under its name, given the name through IFileSourceFilter::Load, and its output pin
// rendered. The source stays in the graph when a later step fails, for the next close.
#pragma once

#include <windows.h>
#include <dshow.h>

struct OwnSourceClass {
    const CLSID* clsid;
    const wchar_t* dll;         // beside the player
    const wchar_t* filterName;  // in the graph
    const char* createCall;     // the creation and the addition as the diagnostics name them
    const char* addCall;
};

// Each failing step is reported and its code returned.
HRESULT RenderOwnSource(IGraphBuilder* pGB, const OwnSourceClass& source, const wchar_t* wFileName);
