// Small lookups and steps that the tests building real graphs by hand share.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

// The platform's Null Renderer (MinGW's headers declare no id for it).
extern const CLSID CLSID_TestNullRenderer;  // {C1F400A4-3F08-11d3-9F0B-006008039E37}

// The first pin of filter in direction, or null (also for a null filter).
Microsoft::WRL::ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction);

// Keeps the video renderer's own window from ever showing, for a graph whose frames a test
// looks at through a grabber: the desktop's other tests are left alone, and closing the graph
// does not wait for the window to go. S_OK also for a graph without a video renderer (the
// graph's IVideoWindow then answers E_NOINTERFACE); otherwise the failure.
HRESULT HideVideoWindow(IGraphBuilder* graph);
