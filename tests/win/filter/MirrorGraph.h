// A real playback graph of Wine's filter graph manager around the test clip, with or without
// the mirror filter as "Dynamic Filter", and a Sample Grabber whose callback checks every
// frame that reaches it. Used on one thread, which has COM initialised.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <qedit.h>
#include <wrl/client.h>

#include <atomic>
#include <string>

// Counts the grabbed RGB24 frames: those whose first half of rows equals the second half
// mirrored, and the others. Called on the streaming thread.
class FrameChecker : public ISampleGrabberCB {
public:
    void SetGeometry(int width, int height) {
        m_width = width;
        m_height = height;
    }
    long Mirrored() const { return m_mirrored; }
    long Plain() const { return m_plain; }
    long Frames() const { return m_mirrored + m_plain; }
    // The first and last rows' first pixel, B G R, of the latest frame.
    DWORD FirstRowPixel() const { return m_firstRow; }
    DWORD LastRowPixel() const { return m_lastRow; }
    ULONG RefCount() const { return m_ref; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_ref; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_ref; }  // lives on the stack
    HRESULT STDMETHODCALLTYPE SampleCB(double time, IMediaSample* pSample) override;
    HRESULT STDMETHODCALLTYPE BufferCB(double, BYTE*, LONG) override { return E_NOTIMPL; }

private:
    std::atomic<ULONG> m_ref{1};
    int m_width = 0;
    int m_height = 0;
    std::atomic<long> m_mirrored{0};
    std::atomic<long> m_plain{0};
    std::atomic<DWORD> m_firstRow{0};
    std::atomic<DWORD> m_lastRow{0};
};

struct MirrorGraph {
    // RenderFile: the graph builder places the filters (the grabber lands upstream of the
    // mirror, the renderers are the default ones). Chain: source, [mirror,] grabber and a
    // null renderer in that order, the sound left unplayed.
    enum class Layout { RenderFile, Chain };
    // Adds the mirror filter (when asked) and the grabber, builds the graph around
    // clip.avi, and fetches the graph's control interfaces. S_OK or the first failure.
    HRESULT Build(bool withMirror, Layout how, FrameChecker* checker);
    // "name(In->peer, Out->peer) ..." for failure messages.
    std::string Topology() const;
    // Runs a graph operation and waits up to timeoutMs for its state to settle.
    HRESULT Settle(DWORD timeoutMs, FILTER_STATE* state) const;
    void Release();

    HRESULT Chain(bool withMirror);

    Microsoft::WRL::ComPtr<IGraphBuilder> graph;
    Microsoft::WRL::ComPtr<IBaseFilter> mirror;
    Microsoft::WRL::ComPtr<IBaseFilter> grabberFilter;
    Microsoft::WRL::ComPtr<ISampleGrabber> grabber;
    Microsoft::WRL::ComPtr<IMediaControl> control;
    Microsoft::WRL::ComPtr<IMediaEvent> events;
    Microsoft::WRL::ComPtr<IMediaSeeking> seeking;
};

// True when filter's pin named pinName has a peer.
bool PinConnected(IBaseFilter* filter, const wchar_t* pinName);
// The connection type of filter's pin pinName, into mt (freed by the caller's CMediaType).
HRESULT PinMediaType(IBaseFilter* filter, const wchar_t* pinName, AM_MEDIA_TYPE* mt);
