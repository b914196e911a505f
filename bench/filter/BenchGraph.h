// A free-running decode graph for the filter benchmark:
//   source -> (splitter, decoder) -> "Tap In" -> [mirror filter] -> "Tap Out" -> Null Renderer
// The taps are Sample Grabbers pinned to RGB24, so both graphs carry the same type and differ
// only by the mirror filter. Their callbacks run on the streaming thread and see every sample:
// "Tap Out" counts frames, times the stretch from the first to the last one, counts this
// program's heap allocations over it, and notes whether each sample is still the one that
// "Tap In" passed on (the in-place path) or a copy.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <cstdint>

struct BenchRun {
    long frames = 0;             // samples that reached the renderer
    long sameSample = 0;         // of them, the very sample that entered the filter
    double streamSeconds = 0;    // first frame to last frame at the renderer
    uint64_t allocations = 0;    // this program's allocations over that stretch
    LONG filterPinsIn = 0;       // connected pins of the mirror filter (2 when it is on the path)
};

HRESULT BuildBenchGraph(const wchar_t* path, bool withMirror,
                        Microsoft::WRL::ComPtr<IGraphBuilder>& graph);

// Runs the graph with no reference clock to its end, waiting at most timeoutMs.
HRESULT RunBenchGraph(IGraphBuilder* graph, DWORD timeoutMs, BenchRun* run);
