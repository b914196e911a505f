// A free-running decode graph for the filter benchmark: source -> (splitter, decoder) ->
// Sample Grabber at RGB24 -> [mirror filter] -> Null Renderer. The grabber pins the type on
// both sides, so the only difference between the two graphs is the mirror filter itself.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

struct BenchRun {
    double seconds = 0;  // from Run until the graph signalled completion
    LONGLONG frames = 0; // length of the clip divided by its frame period
};

HRESULT BuildBenchGraph(const wchar_t* path, bool withMirror,
                        Microsoft::WRL::ComPtr<IGraphBuilder>& graph);

// Runs the graph with no reference clock to its end, waiting at most timeoutMs.
HRESULT RunBenchGraph(IGraphBuilder* graph, DWORD timeoutMs, BenchRun* run);
