// A real graph around the WAV writer: Wine's source and splitter for a clip, a Sample Grabber
// that taps the decoded audio on its way into the writer, the writer, and Wine's File Writer
// into a file; no audio renderer. The tap's bytes are what the writer received.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <qedit.h>
#include <wrl/client.h>

#include <mutex>
#include <string>
#include <vector>
#include "tests/win/support/GraphPins.h"

// Collects the bytes of every sample that passes the grabber (the streaming thread calls it).
class AudioTap : public ISampleGrabberCB {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }  // lives on the test's stack
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SampleCB(double, IMediaSample* pSample) override;
    STDMETHODIMP BufferCB(double, BYTE*, long) override { return E_NOTIMPL; }

    std::vector<BYTE> Bytes();
    void Clear();

private:
    std::mutex m_lock;
    std::vector<BYTE> m_bytes;
};

class WavGraph {
public:
    // wavDest: the writer to use; created from its registered class when null.
    HRESULT Build(const std::wstring& clip, const std::wstring& wavPath, bool withClock,
                  IBaseFilter* wavDest = nullptr);
    HRESULT Run();
    HRESULT Stop();
    // S_OK once the whole graph is paused, within timeoutMs.
    HRESULT Pause(long timeoutMs);
    // Waits for the end of the stream; false after timeoutMs.
    bool WaitForEnd(long timeoutMs);
    // The type the writer's input was connected with.
    std::vector<BYTE> InputFormat();
    // Releases the graph and the filters held here.
    void Release();

    AudioTap tap;  // first in, last out: the grabber holds it until the graph goes
    Microsoft::WRL::ComPtr<IGraphBuilder> graph;
    Microsoft::WRL::ComPtr<IBaseFilter> grabber, wavDest, fileWriter;
};
