// How long an open takes, from the source's Load to the first decoded sound sample, through
// a real graph (the source, whatever the platform renders after it, a Sample Grabber that
// notes the first sample, a Null Renderer; no clock): the URL reader on a file from the
// loopback server, with every reply of the server delayed by 50 ms and without, against the
// platform's file reader (CLSID_AsyncReader) on the same bytes, in the same run. The delay
// costs an open one round trip for each reply it waits for in turn: the difference of the two
// URL opens over the delay is the count of those round trips. The server counts the requests
// made until the first sample. Medians over the rounds; the rounds alternate the order.
// usage: open_latency_bench <file's Wine path> <URL path> [rounds]
#include <windows.h>
#include <dshow.h>
#include <qedit.h>
#include <winhttp.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "urlreader/UrlReader.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr int kDelayMs = 50;
// An open waits for the first reply (the head of the file, and its length), then for the
// file's last block, where the splitter looks for an MP3's tags or an AVI's index; what
// the reader fetches ahead meanwhile is not waited for.
constexpr double kRoundTripAim = 2;
constexpr DWORD kFirstSampleBound = 30000;

const CLSID kSampleGrabber = {
    0xC1F400A0, 0x3F08, 0x11d3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
const CLSID kNullRenderer = {
    0xC1F400A4, 0x3F08, 0x11d3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

double Seconds() {
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(f.QuadPart);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool Check(HRESULT hr, const char* what) {
    if (SUCCEEDED(hr))
        return true;
    std::fprintf(stderr, "open_latency_bench: %s failed (hr=0x%lx)\n", what,
                 static_cast<unsigned long>(hr));
    return false;
}

// Sets its event on the first sample; lives on the stack of the run that owns the graph.
class FirstSample : public ISampleGrabberCB {
public:
    FirstSample() : m_event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~FirstSample() {
        if (m_event)
            CloseHandle(m_event);
    }
    FirstSample(const FirstSample&) = delete;
    FirstSample& operator=(const FirstSample&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ISampleGrabberCB) {
            *ppv = static_cast<ISampleGrabberCB*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SampleCB(double, IMediaSample*) override {
        SetEvent(m_event);
        return S_OK;
    }
    STDMETHODIMP BufferCB(double, BYTE*, long) override { return E_NOTIMPL; }
    HANDLE Event() const { return m_event; }

private:
    HANDLE m_event;
};

ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction) {
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(&pins)))
        return nullptr;
    for (ComPtr<IPin> pin; pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK;) {
        PIN_DIRECTION d;
        if (SUCCEEDED(pin->QueryDirection(&d)) && d == direction)
            return pin;
    }
    return nullptr;
}

// The text of a GET of url (the server's own pages); empty when it fails.
std::string HttpText(const std::wstring& url) {
    URL_COMPONENTS parts = {};
    parts.dwStructSize = sizeof(parts);
    parts.dwHostNameLength = parts.dwUrlPathLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts))
        return std::string();
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    const std::wstring object(parts.lpszUrlPath, parts.dwUrlPathLength);
    std::string text;
    HINTERNET session = WinHttpOpen(L"bench", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, 0);
    HINTERNET connect = session ? WinHttpConnect(session, host.c_str(), parts.nPort, 0) : nullptr;
    HINTERNET request =
        connect ? WinHttpOpenRequest(connect, L"GET", object.c_str(), nullptr, WINHTTP_NO_REFERER,
                                     WINHTTP_DEFAULT_ACCEPT_TYPES, 0)
                : nullptr;
    if (request &&
        WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                           0) &&
        WinHttpReceiveResponse(request, nullptr)) {
        char buffer[256];
        DWORD got = 0;
        while (WinHttpReadData(request, buffer, sizeof(buffer), &got) && got > 0)
            text.append(buffer, got);
    }
    for (HINTERNET h : {request, connect, session})
        if (h)
            WinHttpCloseHandle(h);
    return text;
}

struct Open {
    double seconds = 0;  // from Load to the first sample
    int requests = 0;    // the server's, meanwhile (URL reader only)
};

// One open of name through source, to its first sample; false after a message.
bool TimeOpen(ComPtr<IBaseFilter> source, const std::wstring& name, const std::wstring& base,
              Open* open) {
    FirstSample first;
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> grabber, renderer, sound;
    ComPtr<ISampleGrabber> control;
    ComPtr<IFileSourceFilter> file;
    ComPtr<IMediaFilter> mediaFilter;
    ComPtr<IMediaControl> media;
    AM_MEDIA_TYPE audio{};
    audio.majortype = MEDIATYPE_Audio;
    if (!first.Event() ||
        !Check(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&graph)),
               "CoCreateInstance(FilterGraph)") ||
        !Check(
            CoCreateInstance(kSampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&grabber)),
            "CoCreateInstance(SampleGrabber)") ||
        !Check(graph->AddFilter(grabber.Get(), L"First sample"), "AddFilter(grabber)") ||
        !Check(grabber.As(&control), "ISampleGrabber") ||
        !Check(control->SetMediaType(&audio), "SetMediaType") ||
        !Check(control->SetCallback(&first, 0), "SetCallback") ||
        !Check(source.As(&file), "IFileSourceFilter"))
        return false;
    const std::string before = base.empty() ? "" : HttpText(base + L"/_requests");
    const double start = Seconds();
    if (!Check(file->Load(name.c_str(), nullptr), "Load") ||
        !Check(graph->AddFilter(source.Get(), L"Source"), "AddFilter(source)") ||
        !Check(graph->Render(FirstPin(source.Get(), PINDIR_OUTPUT).Get()), "Render"))
        return false;
    // The sound goes to a renderer that takes it at once instead of the audio device.
    if (SUCCEEDED(graph->FindFilterByName(L"Default DirectSound Device", &sound)) && sound &&
        !Check(graph->RemoveFilter(sound.Get()), "RemoveFilter(sound)"))
        return false;
    if (!Check(
            CoCreateInstance(kNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&renderer)),
            "CoCreateInstance(NullRenderer)") ||
        !Check(graph->AddFilter(renderer.Get(), L"Null"), "AddFilter(null)") ||
        !Check(graph->ConnectDirect(FirstPin(grabber.Get(), PINDIR_OUTPUT).Get(),
                                    FirstPin(renderer.Get(), PINDIR_INPUT).Get(), nullptr),
               "ConnectDirect") ||
        !Check(graph.As(&mediaFilter), "IMediaFilter") ||
        !Check(mediaFilter->SetSyncSource(nullptr), "SetSyncSource") ||
        !Check(graph.As(&media), "IMediaControl") || !Check(media->Run(), "Run"))
        return false;
    if (WaitForSingleObject(first.Event(), kFirstSampleBound) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "open_latency_bench: no sample within %lu ms\n", kFirstSampleBound);
        return false;
    }
    open->seconds = Seconds() - start;
    if (!base.empty())
        open->requests = std::atoi(HttpText(base + L"/_requests").c_str()) -
                         std::atoi(before.c_str()) - 1;  // less the count's own request
    media->Stop();
    return true;
}

ComPtr<IBaseFilter> FileReader() {
    ComPtr<IBaseFilter> filter;
    Check(CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&filter)),
          "CoCreateInstance(AsyncReader)");
    return filter;
}

ComPtr<IBaseFilter> UrlReader() {
    ComPtr<IBaseFilter> filter;
    auto* reader = new CUrlReader(nullptr, HttpTimeouts{}, RangeStreamLimits{});
    Check(reader->NonDelegatingQueryInterface(IID_IBaseFilter,
                                              reinterpret_cast<void**>(filter.GetAddressOf())),
          "CUrlReader");
    return filter;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: open_latency_bench <file path> <URL path> [rounds]\n");
        return 2;
    }
    const char* env = std::getenv("MARVOLET_HTTP_BASE");
    if (!env) {
        std::fprintf(stderr, "open_latency_bench: MARVOLET_HTTP_BASE is not set\n");
        return 2;
    }
    const std::wstring base(env, env + std::strlen(env));
    const std::wstring path = argv[1];
    const std::wstring plain = base + argv[2];
    const std::wstring delayed = base + L"/~delay=" + std::to_wstring(kDelayMs) + argv[2];
    const int rounds = argc > 3 ? _wtoi(argv[3]) : 9;
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)))
        return 1;
    std::vector<double> files, urls, slow;
    std::vector<double> requests;
    for (int i = 0; i < rounds; ++i) {
        Open file, url, late;
        // The order turns each round, so that neither reader always comes first.
        const bool fileFirst = i % 2 == 0;
        if ((fileFirst && !TimeOpen(FileReader(), path, L"", &file)) ||
            !TimeOpen(UrlReader(), plain, base, &url) ||
            !TimeOpen(UrlReader(), delayed, base, &late) ||
            (!fileFirst && !TimeOpen(FileReader(), path, L"", &file)))
            return 1;
        files.push_back(file.seconds * 1000);
        urls.push_back(url.seconds * 1000);
        slow.push_back(late.seconds * 1000);
        requests.push_back(late.requests);
    }
    const double roundTrips = (Median(slow) - Median(urls)) / kDelayMs;
    std::wprintf(L"%ls, %d rounds\n", argv[2], rounds);
    std::printf(
        "open to first sample: file reader %.0f ms, URL reader %.0f ms, with %d ms a reply "
        "%.0f ms; %.0f requests; round trips %.1f (aim <= %.0f)\n",
        Median(files), Median(urls), kDelayMs, Median(slow), Median(requests), roundTrips,
        kRoundTripAim);
    CoUninitialize();
    return 0;
}
