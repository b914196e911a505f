// A free-running decode graph for the filter benchmark:
//   source -> splitter/decoder -> [mirror filter] -> "Tap" -> Null Renderer
// The Tap is a Sample Grabber held to RGB24; the graph manager first connects the decoder to
// it directly, and for the filtered graph the mirror filter is then put in between with the
// very type that connection carried, so both graphs stream the same frames and differ only
// by the filter. The graph has no reference clock: it runs the clip through as fast as the
// decoder goes, and the process's processor time from Run to the end of the stream is what
// the graph's frames cost.
// In the filtered graph the product's filter is observed on the streaming thread, frame by
// frame in turn: the time from the kit's Receive to the end of the filter's Transform (the
// kit's work and the mirroring, without the delivery downstream), or, before the filter does
// its work, one copy of the bytes the filter moves (the frame's lower half onto its upper
// half, in one call), by memcpy or by a string move. Each is timed on a frame just as the
// decoder left it.
// The Tap's callback sees every sample: it counts this program's heap allocations (on the
// streaming thread, and in all) and the task-memory allocations on that thread, notes whether
// each sample is the one the filter was handed (the in-place path) or a copy, and which
// buffers are in flight.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <cstdint>
#include <memory>
#include <vector>

struct StreamTotals {
    long framesIn = 0;                  // samples handed to the mirror filter
    long frames = 0;                    // samples that reached the Tap
    long sameSample = 0;                // of them, the very sample the filter was handed
    long buffers = 0;                   // distinct samples that reached the Tap: the pool in use
    uint64_t allocations = 0;           // this program's allocations while streaming, anywhere
    uint64_t streamingAllocations = 0;  // of them, on the streaming thread
    uint64_t streamingTaskAllocations = 0;  // CoTaskMemAlloc calls on the streaming thread
    bool differentAllocators = false;       // the kit's own view: it copies every sample
    double cpuSeconds = 0;  // the process's processor time from Run to the end, all threads
};

// Seconds per frame on the streaming thread, one entry per observed frame.
struct FrameTimes {
    std::vector<double> filter, memcpyCopy, stringMove;
    size_t frameBytes = 0;
    size_t copiedBytes = 0;  // by each timed copy: the half of the frame the filter moves
};

class BenchGraph {
public:
    BenchGraph();
    ~BenchGraph();
    BenchGraph(const BenchGraph&) = delete;
    BenchGraph& operator=(const BenchGraph&) = delete;

    HRESULT Build(const wchar_t* path, bool withMirror);
    // Runs the clip from its start to its end, waiting at most timeoutMs, then stops.
    HRESULT RunToEnd(DWORD timeoutMs);
    // Read after RunToEnd: the streaming thread has then left the callbacks.
    StreamTotals Totals() const;
    // Adds the filtered graph's frame times to `times`.
    void AddTimes(FrameTimes& times) const;

private:
    class Tap;
    class ObservedMirror;
    // Declared first, so that it outlives the graph that calls it.
    std::unique_ptr<Tap> m_tap;
    Microsoft::WRL::ComPtr<IGraphBuilder> m_graph;
    ObservedMirror* m_mirror = nullptr;  // the graph's reference keeps it alive
    double m_cpuSeconds = 0;
};
