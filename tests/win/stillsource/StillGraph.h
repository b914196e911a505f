// For the still-picture source's tests: the source made from the DLL beside the test program
// (as an unregistered copy of the player makes it), pictures decoded by the Imaging Component
// on their own for comparison, and a real graph of Wine's graph manager around the source: a
// Sample Grabber that records every frame, and a null renderer. Used on one thread with COM
// initialised.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <qedit.h>
#include <wrl/client.h>

#include <atomic>
#include <string>
#include <vector>

// The copy of stillsource.dll beside this program, loaded once for the process.
HMODULE StillSourceModule();
// Its DllGetClassObject and DllCanUnloadNow.
HRESULT StillSourceClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
HRESULT StillSourceCanUnloadNow();
// A new source filter from that DLL's class factory.
Microsoft::WRL::ComPtr<IBaseFilter> NewStillSource();

// A picture as the Imaging Component decodes it, as 24-bit BGR: top-down rows of width * 3
// bytes, no padding.
struct DecodedPicture {
    UINT width = 0;
    UINT height = 0;
    std::vector<BYTE> bgr;
};
HRESULT DecodeWithWic(const std::wstring& path, DecodedPicture* picture);

// A frame of 24- or 32-bit pixels in a bitmap's layout (rows padded to 4 bytes, bottom-up for
// a positive height) as DecodedPicture rows; empty when size is short of the frame.
std::vector<BYTE> FrameAsPicture(const BYTE* frame, size_t size, LONG width, LONG height,
                                 int bitsPerPixel);

// A pixel of DecodedPicture rows (top-down B G R, width pixels a row) as R, G, B.
struct Rgb {
    int r, g, b;
};
Rgb PixelAt(const std::vector<BYTE>& bgr, LONG width, LONG x, LONG y);

// Keeps a copy of every frame that reaches the grabber, with its times. Called on the
// streaming thread; read on the test's thread.
class FrameRecorder : public ISampleGrabberCB {
public:
    struct Frame {
        REFERENCE_TIME start = -1;
        REFERENCE_TIME stop = -1;
        std::vector<BYTE> bytes;
    };

    FrameRecorder() { InitializeCriticalSection(&m_cs); }
    ~FrameRecorder() { DeleteCriticalSection(&m_cs); }

    long Frames() const { return m_frames; }
    // Waits up to timeoutMs until count frames have arrived.
    bool WaitFrames(long count, DWORD timeoutMs) const;
    std::vector<BYTE> LastFrame();
    REFERENCE_TIME LastStart();
    // Every frame so far, in order of arrival.
    std::vector<Frame> All();
    // The first byte of each sample that arrives after this is overwritten with mark, after
    // its copy is kept: whoever sends the same memory again sends the mark.
    void MarkSamples(BYTE mark) {
        m_mark = mark;
        m_marking = true;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // lives on the test's stack
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE SampleCB(double time, IMediaSample* pSample) override;
    HRESULT STDMETHODCALLTYPE BufferCB(double, BYTE*, LONG) override { return E_NOTIMPL; }

private:
    CRITICAL_SECTION m_cs;
    std::atomic<long> m_frames{0};
    std::vector<Frame> m_all;
    std::atomic<bool> m_marking{false};
    BYTE m_mark = 0;
};

// A new source that loaded MARVOLET_MEDIA_DIR/still/file -> Sample Grabber (held to subtype,
// or any video with GUID_NULL) -> null renderer, connected by rendering the source's pin.
struct StillGraph {
    HRESULT Build(const char* file, const GUID& subtype, FrameRecorder* recorder);
    // The grabber's connection: subtype, width, height (height negative when top-down).
    HRESULT Connection(GUID* subtype, LONG* width, LONG* height) const;
    // Waits for the graph's state change to end; the state it reached.
    OAFilterState Settle() const;
    // Waits for EC_COMPLETE (or another end); true when the stream completed.
    bool Completes(DWORD timeoutMs) const;
    void Release();

    Microsoft::WRL::ComPtr<IBaseFilter> source;
    Microsoft::WRL::ComPtr<IGraphBuilder> graph;
    Microsoft::WRL::ComPtr<IBaseFilter> grabberFilter;
    Microsoft::WRL::ComPtr<ISampleGrabber> grabber;
    Microsoft::WRL::ComPtr<IMediaControl> control;
    Microsoft::WRL::ComPtr<IMediaSeeking> seeking;
    Microsoft::WRL::ComPtr<IMediaEvent> events;
};

// The pin named pinName of filter, or its first pin when pinName is null.
Microsoft::WRL::ComPtr<IPin> PinOf(IBaseFilter* filter, const wchar_t* pinName = nullptr);

// The generated picture file MARVOLET_MEDIA_DIR/still/name, and a copy of it under the test's
// folder cut to its first `keep` bytes or with `count` bytes from `offset` set to `value`.
std::wstring StillMedia(const char* name);
std::wstring DamagedCopy(const char* name, const char* copyName, size_t keep, size_t offset = 0,
                         size_t count = 0, BYTE value = 0);
