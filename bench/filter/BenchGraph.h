// A free-running decode graph for the filter benchmark:
//   source -> splitter/decoder -> [mirror filter] -> "Tap" -> Null Renderer
// The Tap is a Sample Grabber held to RGB24; the graph manager first connects the decoder to
// it directly, and for the filtered graph the mirror filter is then put in between with the
// very type that connection carried, so both graphs stream the same frames and differ only
// by the filter. The graph has no reference clock, and is run a number of frames at a time,
// pausing in between, so that two graphs can take turns over short stretches.
// The Tap's callback runs on the streaming thread and sees every sample: it stamps each
// frame's arrival, counts this program's heap allocations (on that thread, and in all) and
// the task-memory allocations on that thread, notes whether each sample is the one the
// filter was handed (the in-place path) or a copy, and which buffers are in flight.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <cstdint>
#include <memory>

struct Stretch {
    long frames = 0;        // the frames asked for
    double seconds = 0;     // from the first of them to the last, at the Tap
    double cpuSeconds = 0;  // the process's processor time from Run to Pause, all threads
};

struct StreamTotals {
    long framesIn = 0;                  // samples handed to the mirror filter
    long frames = 0;                    // samples that reached the Tap
    long sameSample = 0;                // of them, the very sample the filter was handed
    long buffers = 0;                   // distinct samples that reached the Tap: the pool in use
    uint64_t allocations = 0;           // this program's allocations while streaming, anywhere
    uint64_t streamingAllocations = 0;  // of them, on the streaming thread
    uint64_t streamingTaskAllocations = 0;  // CoTaskMemAlloc calls on the streaming thread
    bool differentAllocators = false;       // the kit's own view: it copies every sample
};

class BenchGraph {
public:
    BenchGraph();
    ~BenchGraph();
    BenchGraph(const BenchGraph&) = delete;
    BenchGraph& operator=(const BenchGraph&) = delete;

    HRESULT Build(const wchar_t* path, bool withMirror);
    // The media's length in 100 ns units.
    HRESULT Duration(REFERENCE_TIME* duration);
    // Runs until `frames` more frames have reached the Tap, then pauses, waiting at most
    // timeoutMs for them.
    HRESULT RunFrames(long frames, DWORD timeoutMs, Stretch* stretch);
    HRESULT Stop();
    // Read after Stop: the streaming thread has then left the callbacks.
    StreamTotals Totals() const;

private:
    class Tap;
    class ObservedMirror;
    // Declared first, so that it outlives the graph that calls it.
    std::unique_ptr<Tap> m_tap;
    Microsoft::WRL::ComPtr<IGraphBuilder> m_graph;
    Microsoft::WRL::ComPtr<IMediaControl> m_control;
    ObservedMirror* m_mirror = nullptr;  // the graph's reference keeps it alive
};
