/*
 * Takes the source filter straight from its DLL's exports, runs it in a graph and brings the
 * output to one pixel layout for comparison. Build loads the file before the source joins the
 * graph and fixes the grabber's type and callback before the pins connect. From then on the
 * streaming thread enters SampleCB, which stores each frame under the recorder's lock and then
 * raises the counter that WaitFrames polls on the test's thread. FrameAsPicture turns stored
 * frames into the tight top-down BGR rows that DecodeWithWic also yields, and PixelAt reads both.
 * Release stops the stream before it detaches the recorder.
 */
#include "tests/win/stillsource/StillGraph.h"

#include <wincodec.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "graph/ComFactory.h"
#include "kit/MediaType.h"
#include "stillsource/StillSourceClsid.h"
#include "tests/win/support/GraphPins.h"
#include "tests/win/support/Media.h"

using Microsoft::WRL::ComPtr;

namespace {

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();

template <typename Fn>
Fn Export(const char* name) {
    // A DLL that did not load and a name it does not export both give null, which the two callers
    // turn into E_UNEXPECTED.
    HMODULE module = StillSourceModule();
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                  : nullptr;
}

}  // namespace

HMODULE StillSourceModule() {
    // The static is initialised once, so a failed load is remembered too: later calls return the
    // same null without trying again.
    static HMODULE s_module = [] {
        wchar_t path[MAX_PATH];
        const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
        // A path too long for the buffer is cut and reported as the buffer's size, so n ==
        // MAX_PATH means truncated.
        if (n == 0 || n >= MAX_PATH)
            return HMODULE{};
        std::wstring beside(path);
        // Keeps the last backslash: in C:\t\a.exe it is at index 4, so 5 characters stay and the
        // DLL's name follows directly.
        beside.resize(beside.find_last_of(L'\\') + 1);
        beside += kStillSourceDll;
        return LoadLibraryW(beside.c_str());
    }();
    return s_module;
}

HRESULT StillSourceClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    const auto fn = Export<GetClassObjectFn>("DllGetClassObject");
    return fn ? fn(rclsid, riid, ppv) : E_UNEXPECTED;
}

HRESULT StillSourceCanUnloadNow() {
    const auto fn = Export<CanUnloadNowFn>("DllCanUnloadNow");
    return fn ? fn() : E_UNEXPECTED;
}

ComPtr<IBaseFilter> NewStillSource() {
    ComPtr<IClassFactory> factory;
    ComPtr<IBaseFilter> filter;
    // CreateInstance's result is not passed on; a failure at either step shows as a null filter,
    // which Build checks for.
    if (SUCCEEDED(StillSourceClassObject(CLSID_StillSource, IID_PPV_ARGS(&factory))))
        factory->CreateInstance(nullptr, IID_PPV_ARGS(&filter));
    return filter;
}

HRESULT DecodeWithWic(const std::wstring& path, DecodedPicture* picture) {
    ComPtr<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_PPV_ARGS(&factory));
    if (FAILED(hr))
        return hr;
    ComPtr<IWICBitmapDecoder> decoder;
    hr = factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                            WICDecodeMetadataCacheOnDemand, &decoder);
    if (FAILED(hr))
        return hr;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICFormatConverter> converter;
    // 32-bit BGRA: Wine converts palette pictures to that, not to 24-bit BGR.
    if (FAILED(hr = decoder->GetFrame(0, &frame)) ||
        FAILED(hr = frame->GetSize(&picture->width, &picture->height)) ||
        FAILED(hr = factory->CreateFormatConverter(&converter)) ||
        FAILED(hr = converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA,
                                          WICBitmapDitherTypeNone, nullptr, 0.0,
                                          WICBitmapPaletteTypeCustom)))
        return hr;
    // Widening width first makes the whole product size_t arithmetic rather than 32-bit UINT.
    std::vector<BYTE> bgra(size_t{picture->width} * picture->height * 4);
    hr = converter->CopyPixels(nullptr, picture->width * 4, static_cast<UINT>(bgra.size()),
                               bgra.data());
    if (FAILED(hr))
        return hr;
    picture->bgr.clear();
    // Copies B, G and R of each four bytes and drops alpha without blending, so transparent pixels
    // keep their straight colour.
    for (size_t i = 0; i < bgra.size(); i += 4)
        picture->bgr.insert(picture->bgr.end(), &bgra[i], &bgra[i] + 3);
    return S_OK;
}

std::vector<BYTE> FrameAsPicture(const BYTE* frame, size_t size, LONG width, LONG height,
                                 int bitsPerPixel) {
    const size_t bytesPerPixel = static_cast<size_t>(bitsPerPixel) / 8;
    // Rounds a row up to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes, and (15 + 3) &
    // ~3 gives 16.
    const size_t stride = (width * bytesPerPixel + 3) & ~size_t{3};
    const LONG rows = height < 0 ? -height : height;
    if (!frame || size < stride * rows)
        return {};
    std::vector<BYTE> picture;
    for (LONG y = 0; y < rows; ++y) {
        // In a bottom-up frame the top row is last in memory: with 240 rows, y = 0 reads row 239.
        // A negative height reads the rows as they lie.
        const BYTE* row = frame + (height > 0 ? rows - 1 - y : y) * stride;
        // Three bytes are taken whatever the pixel size, so 32-bit pixels lose their fourth byte
        // here.
        for (LONG x = 0; x < width; ++x)
            picture.insert(picture.end(), row + x * bytesPerPixel, row + x * bytesPerPixel + 3);
    }
    return picture;
}

bool FrameRecorder::WaitFrames(long count, DWORD timeoutMs) const {
    const DWORD start = GetTickCount();
    while (m_frames < count) {
        // The unsigned difference stays right when the tick count wraps past zero.
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(5);
    }
    return true;
}

Rgb PixelAt(const std::vector<BYTE>& bgr, LONG width, LONG x, LONG y) {
    // For x = 80, y = 60 in a 320-pixel row this is (60 * 320 + 80) * 3 = 57840. Past the end, -1
    // in each channel matches no real colour.
    const size_t at = (static_cast<size_t>(y) * width + x) * 3;
    if (at + 3 > bgr.size())
        return {-1, -1, -1};
    return {bgr[at + 2], bgr[at + 1], bgr[at]};
}

std::vector<BYTE> FrameRecorder::LastFrame() {
    EnterCriticalSection(&m_cs);
    // The bytes are copied under the lock, since a push_back on the streaming thread may move the
    // vector's storage.
    std::vector<BYTE> last = m_all.empty() ? std::vector<BYTE>() : m_all.back().bytes;
    LeaveCriticalSection(&m_cs);
    return last;
}

REFERENCE_TIME FrameRecorder::LastStart() {
    EnterCriticalSection(&m_cs);
    // -1 stands both for no frame yet and for a last frame whose sample gave no times.
    const REFERENCE_TIME start = m_all.empty() ? -1 : m_all.back().start;
    LeaveCriticalSection(&m_cs);
    return start;
}

std::vector<FrameRecorder::Frame> FrameRecorder::All() {
    EnterCriticalSection(&m_cs);
    std::vector<Frame> all = m_all;
    LeaveCriticalSection(&m_cs);
    return all;
}

HRESULT STDMETHODCALLTYPE FrameRecorder::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid != IID_IUnknown && riid != IID_ISampleGrabberCB) {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    *ppv = static_cast<ISampleGrabberCB*>(this);
    // No AddRef is needed: the counts are constants and references do not control the recorder's
    // lifetime.
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FrameRecorder::SampleCB(double, IMediaSample* pSample) {
    BYTE* data = nullptr;
    if (!pSample || FAILED(pSample->GetPointer(&data)))
        return S_OK;
    REFERENCE_TIME start = -1;
    REFERENCE_TIME stop = -1;
    if (FAILED(pSample->GetTime(&start, &stop)))
        start = -1;
    EnterCriticalSection(&m_cs);
    // The copy is taken before the mark is written below, so a recorded frame holds the bytes as
    // they arrived.
    m_all.push_back({start, stop, std::vector<BYTE>(data, data + pSample->GetActualDataLength())});
    LeaveCriticalSection(&m_cs);
    if (m_marking && pSample->GetActualDataLength() > 0)
        data[0] = m_mark;
    // Raised last, so a thread that sees the new count finds the frame already in m_all and its
    // sample already marked.
    ++m_frames;
    return S_OK;
}

HRESULT StillGraph::Build(const char* file, const GUID& subtype, FrameRecorder* recorder) {
    source = NewStillSource();
    ComPtr<IFileSourceFilter> fileSource;
    if (!source || FAILED(source.As(&fileSource)))
        return E_NOINTERFACE;
    HRESULT hr = fileSource->Load(StillMedia(file).c_str(), nullptr);
    if (FAILED(hr))
        return hr;
    hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph));
    if (FAILED(hr))
        return hr;
    // A local is enough for the renderer: the graph holds its own reference once the filter is
    // added.
    ComPtr<IBaseFilter> renderer;
    if (FAILED(hr = CoCreateInstance(CLSID_TestNullRenderer, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_PPV_ARGS(&renderer))) ||
        FAILED(hr = graph->AddFilter(renderer.Get(), L"Null Renderer")) ||
        FAILED(hr = CoCreateInstance(CLSID_Z907_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_PPV_ARGS(&grabberFilter))) ||
        FAILED(hr = graph->AddFilter(grabberFilter.Get(), L"SampleGrabber")) ||
        FAILED(hr = grabberFilter.As(&grabber)))
        return hr;
    AM_MEDIA_TYPE mt = {};
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = subtype;
    // The type must be set before Render, because it limits what the grabber's input pin accepts.
    // Callback method 0 selects SampleCB, which gets the sample itself with its times; 1 would
    // select BufferCB.
    if (FAILED(hr = grabber->SetMediaType(&mt)) || FAILED(hr = grabber->SetCallback(recorder, 0)) ||
        FAILED(hr = graph->AddFilter(source.Get(), L"Still Picture")))
        return hr;
    const ComPtr<IPin> out = PinOf(source.Get());
    if (!out)
        return VFW_E_NOT_FOUND;
    // Render tries filters already in the graph first, which is why the grabber and the null
    // renderer were added beforehand.
    if (FAILED(hr = graph->Render(out.Get())) || FAILED(hr = graph.As(&control)) ||
        FAILED(hr = graph.As(&seeking)) ||
        FAILED(hr = graph->QueryInterface(IID_IMediaEvent,
                                          reinterpret_cast<void**>(events.GetAddressOf()))))
        return hr;
    return S_OK;
}

HRESULT StillGraph::Connection(GUID* subtype, LONG* width, LONG* height) const {
    CMediaType mt;
    const HRESULT hr = grabber->GetConnectedMediaType(&mt);
    if (FAILED(hr))
        return hr;
    // The format block may be read as a VIDEOINFOHEADER only when both its type and its size say
    // so; otherwise the outputs stay untouched.
    if (mt.formattype != FORMAT_VideoInfo || mt.cbFormat < sizeof(VIDEOINFOHEADER))
        return E_UNEXPECTED;
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
    *subtype = mt.subtype;
    *width = vih->bmiHeader.biWidth;
    *height = vih->bmiHeader.biHeight;
    return S_OK;
}

OAFilterState StillGraph::Settle() const {
    // -1 is no filter state, so a GetState that writes nothing cannot pass for State_Paused.
    OAFilterState state = -1;
    control->GetState(5000, &state);
    return state;
}

bool StillGraph::Completes(DWORD timeoutMs) const {
    long code = 0;
    // A timeout gives a result other than S_OK, while an abort or error also gives S_OK with a
    // different code, so both are tested. A timeout of 0 just polls.
    return events->WaitForCompletion(static_cast<long>(timeoutMs), &code) == S_OK &&
           code == EC_COMPLETE;
}

void StillGraph::Release() {
    // Stopping comes first so that streaming has ended before the callback is removed; the
    // recorder may go away after that. The null checks let this run after a Build that failed part
    // way.
    if (control)
        control->Stop();
    if (grabber)
        grabber->SetCallback(nullptr, 0);
    events.Reset();
    seeking.Reset();
    control.Reset();
    grabber.Reset();
    grabberFilter.Reset();
    graph.Reset();
    source.Reset();
}

ComPtr<IPin> PinOf(IBaseFilter* filter, const wchar_t* pinName) {
    ComPtr<IEnumPins> pins;
    if (!filter || FAILED(filter->EnumPins(&pins)))
        return nullptr;
    ComPtr<IPin> pin;
    // ReleaseAndGetAddressOf drops the previous pin before Next writes another, so passed-over
    // pins do not leak.
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_INFO info = {};
        if (FAILED(pin->QueryPinInfo(&info)))
            continue;
        // QueryPinInfo hands out a counted reference to the owning filter; keeping it would hold
        // the filter alive.
        if (info.pFilter)
            info.pFilter->Release();
        if (!pinName || std::wcscmp(info.achName, pinName) == 0)
            return pin;
    }
    return nullptr;
}

std::wstring StillMedia(const char* name) {
    return MediaPathW((std::string("still/") + name).c_str());
}

std::wstring DamagedCopy(const char* name, const char* copyName, size_t keep, size_t offset,
                         size_t count, BYTE value) {
    const std::string from = MediaPathA((std::string("still/") + name).c_str());
    std::ifstream in(from, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() > keep)
        bytes.resize(keep);
    // The fill comes after the cut and stops at the remaining end: keep 100, offset 98, count 5
    // changes only bytes 98 and 99.
    for (size_t i = offset; i < offset + count && i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(value);
    CreateDirectoryA("damaged", nullptr);
    const std::string to = std::string("damaged\\") + copyName;
    // The temporary stream closes at the end of this statement, so the file is written out before
    // its path is returned.
    std::ofstream(to, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
    wchar_t full[MAX_PATH];
    const std::wstring wide(to.begin(), to.end());
    if (!GetFullPathNameW(wide.c_str(), MAX_PATH, full, nullptr))
        return wide;
    return full;
}
