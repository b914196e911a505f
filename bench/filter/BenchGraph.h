// A free-running decode graph for the filter benchmark:
//   source -> splitter/decoder -> [mirror filter] -> "Tap" -> Null Renderer
// The Tap is a Sample Grabber held to RGB24; the graph manager first connects the decoder to
// it directly, and for the filtered graph the mirror filter is then put in between with the
// very type that connection carried, so both graphs stream the same frames and differ only
// by the filter. The Tap's callback runs on the streaming thread and sees every sample: it
// counts frames, times the stretch from the first to the last (and the process's processor
// time from the first frame to the end), counts this program's heap allocations over it (on that thread,
// and in all) and the task-memory allocations on that thread, and notes whether each sample
// is the one the filter was handed (the in-place path) or a copy.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <cstdint>

struct BenchRun {
    long framesIn = 0;           // samples handed to the mirror filter
    long frames = 0;             // samples that reached the Tap
    long sameSample = 0;         // of them, the very sample the filter was handed
    long buffers = 0;            // distinct samples that reached the Tap: the pool in use
    double streamSeconds = 0;    // first frame to last frame at the Tap
    double cpuSeconds = 0;       // the process's processor time from the first frame to the end
    uint64_t allocations = 0;    // this program's allocations over that stretch, anywhere
    uint64_t streamingAllocations = 0;  // of them, on the streaming thread
    uint64_t streamingTaskAllocations = 0;  // CoTaskMemAlloc calls on the streaming thread
    bool differentAllocators = false;  // the kit's own view: it copies every sample
};

HRESULT BuildBenchGraph(const wchar_t* path, bool withMirror,
                        Microsoft::WRL::ComPtr<IGraphBuilder>& graph);

// Runs the stopped graph with no reference clock over [start, stop) of the media (in 100 ns
// units), waiting at most timeoutMs, and stops it again.
HRESULT RunBenchGraph(IGraphBuilder* graph, REFERENCE_TIME start, REFERENCE_TIME stop,
                      DWORD timeoutMs, BenchRun* run);

// The media's length in 100 ns units.
HRESULT BenchGraphDuration(IGraphBuilder* graph, REFERENCE_TIME* duration);
