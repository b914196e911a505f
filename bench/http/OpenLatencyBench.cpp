// How long an open takes, from the source's Load to the first decoded sound sample, through
// a real graph (the source, whatever the platform renders after it, a Sample Grabber that
// notes the first sample, a Null Renderer; no clock): the URL reader on a file from the
// loopback server, with every reply of the server delayed by 50 ms and without, against the
// platform's file reader (CLSID_AsyncReader) on the same bytes, in the same run. The delay
// costs an open one round trip for each reply it waits for in turn: the difference of the two
// URL opens over the delay is the count of those round trips. The server counts the requests
// made until the first sample. Medians over the rounds; the rounds alternate the order.
//
// --seek: a seek while playing (on the graph's clock, a second after the first sample) as
// the player seeks (Stop, SetPositions, Run), from the Stop to the first sound sample from
// the new place, 60% into the file: through the URL reader 50 ms a reply away against the
// file reader on the same file in the same round, the difference in round trips.
//
// --live: a live stream (the server's ~live=BPS, looped and endless, no burst) from Load to
// the first sound sample, 50 ms a reply away against the same stream without the delay; and
// the splitter's own buffering: the bytes it read before its first sample, which come at the
// stream's rate whatever the delay, and their time at that rate.
//
// usage: open_latency_bench <file's Wine path> <URL path> [rounds]
//        open_latency_bench --seek <file's Wine path> <URL path> [rounds]
//        open_latency_bench --live <URL path> <BPS> [rounds]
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
// A seek waits for the splitter's read at the new place; a live open for the first reply,
// then for the bytes the splitter buffers, which come at the stream's rate.
constexpr double kSeekRoundTripAim = 2;
constexpr double kLiveRoundTripAim = 3;
// How long a graph plays before the seek, and where the seek goes (of the duration).
constexpr DWORD kPlayBeforeSeekMs = 1000;
constexpr double kSeekTo = 0.6;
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

// A graph built for one name through one source, running; stopped when it goes.
struct Playing {
    FirstSample first;
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> grabber, renderer, sound;
    ComPtr<IMediaControl> media;
    Playing() = default;
    Playing(const Playing&) = delete;
    Playing& operator=(const Playing&) = delete;
    ~Playing() {
        if (media)
            media->Stop();
    }
};

// Loads name into source, renders it with the sound into the grabber and runs the graph (on
// its clock or none), timed from Load to the first sample; false after a message.
bool Play(ComPtr<IBaseFilter> source, const std::wstring& name, bool clock, Playing* p,
          double* seconds) {
    ComPtr<ISampleGrabber> control;
    ComPtr<IFileSourceFilter> file;
    ComPtr<IMediaFilter> mediaFilter;
    AM_MEDIA_TYPE audio{};
    audio.majortype = MEDIATYPE_Audio;
    if (!p->first.Event() ||
        !Check(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&p->graph)),
               "CoCreateInstance(FilterGraph)") ||
        !Check(CoCreateInstance(kSampleGrabber, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&p->grabber)),
               "CoCreateInstance(SampleGrabber)") ||
        !Check(p->graph->AddFilter(p->grabber.Get(), L"First sample"), "AddFilter(grabber)") ||
        !Check(p->grabber.As(&control), "ISampleGrabber") ||
        !Check(control->SetMediaType(&audio), "SetMediaType") ||
        !Check(control->SetCallback(&p->first, 0), "SetCallback") ||
        !Check(source.As(&file), "IFileSourceFilter"))
        return false;
    const double start = Seconds();
    if (!Check(file->Load(name.c_str(), nullptr), "Load") ||
        !Check(p->graph->AddFilter(source.Get(), L"Source"), "AddFilter(source)") ||
        !Check(p->graph->Render(FirstPin(source.Get(), PINDIR_OUTPUT).Get()), "Render"))
        return false;
    // The sound goes to a renderer that takes it at once instead of the audio device.
    if (SUCCEEDED(p->graph->FindFilterByName(L"Default DirectSound Device", &p->sound)) &&
        p->sound && !Check(p->graph->RemoveFilter(p->sound.Get()), "RemoveFilter(sound)"))
        return false;
    if (!Check(CoCreateInstance(kNullRenderer, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&p->renderer)),
               "CoCreateInstance(NullRenderer)") ||
        !Check(p->graph->AddFilter(p->renderer.Get(), L"Null"), "AddFilter(null)") ||
        !Check(p->graph->ConnectDirect(FirstPin(p->grabber.Get(), PINDIR_OUTPUT).Get(),
                                       FirstPin(p->renderer.Get(), PINDIR_INPUT).Get(), nullptr),
               "ConnectDirect") ||
        !Check(p->graph.As(&mediaFilter), "IMediaFilter") ||
        (!clock && !Check(mediaFilter->SetSyncSource(nullptr), "SetSyncSource")) ||
        !Check(p->graph.As(&p->media), "IMediaControl") || !Check(p->media->Run(), "Run"))
        return false;
    if (WaitForSingleObject(p->first.Event(), kFirstSampleBound) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "open_latency_bench: no sample within %lu ms\n", kFirstSampleBound);
        return false;
    }
    *seconds = Seconds() - start;
    return true;
}

// One open of name through source, to its first sample; false after a message.
bool TimeOpen(ComPtr<IBaseFilter> source, const std::wstring& name, const std::wstring& base,
              Open* open) {
    const std::string before = base.empty() ? "" : HttpText(base + L"/_requests");
    Playing playing;
    if (!Play(source, name, false, &playing, &open->seconds))
        return false;
    if (!base.empty())
        open->requests = std::atoi(HttpText(base + L"/_requests").c_str()) -
                         std::atoi(before.c_str()) - 1;  // less the count's own request
    return true;
}

// name played on its clock for a while, then sought to kSeekTo of its duration: the time
// from the seek to the first sample from there; false after a message.
bool TimeSeek(ComPtr<IBaseFilter> source, const std::wstring& name, double* seconds) {
    Playing playing;
    double open = 0;
    ComPtr<IMediaSeeking> seeking;
    LONGLONG duration = 0;
    if (!Play(source, name, true, &playing, &open) ||
        !Check(playing.graph.As(&seeking), "IMediaSeeking") ||
        !Check(seeking->GetDuration(&duration), "GetDuration"))
        return false;
    Sleep(kPlayBeforeSeekMs);
    LONGLONG to = static_cast<LONGLONG>(static_cast<double>(duration) * kSeekTo);
    // As the player seeks: the graph stopped (which ends every sample on its way), sought and
    // run again; the first sample after is the first from the new place.
    const double start = Seconds();
    if (!Check(playing.media->Stop(), "Stop"))
        return false;
    ResetEvent(playing.first.Event());
    if (!Check(seeking->SetPositions(&to, AM_SEEKING_AbsolutePositioning, nullptr,
                                     AM_SEEKING_NoPositioning),
               "SetPositions") ||
        !Check(playing.media->Run(), "Run"))
        return false;
    if (WaitForSingleObject(playing.first.Event(), kFirstSampleBound) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "open_latency_bench: no sample within %lu ms of the seek\n",
                     kFirstSampleBound);
        return false;
    }
    *seconds = Seconds() - start;
    return true;
}

ComPtr<IBaseFilter> FileReader() {
    ComPtr<IBaseFilter> filter;
    Check(CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&filter)),
          "CoCreateInstance(AsyncReader)");
    return filter;
}

// A URL reader; *reader, when asked, is the object itself (the filter's reference keeps it).
ComPtr<IBaseFilter> UrlReader(CUrlReader** reader = nullptr) {
    ComPtr<IBaseFilter> filter;
    RangeStreamLimits limits;
    limits.trace = std::getenv("MARVOLET_URL_TRACE") != nullptr;
    auto* made = new CUrlReader(nullptr, HttpTimeouts{}, limits);
    Check(made->NonDelegatingQueryInterface(IID_IBaseFilter,
                                            reinterpret_cast<void**>(filter.GetAddressOf())),
          "CUrlReader");
    if (reader)
        *reader = made;
    return filter;
}

int RunOpens(const std::wstring& base, const std::wstring& path, const std::wstring& urlPath,
             int rounds) {
    const std::wstring plain = base + urlPath;
    const std::wstring delayed = base + L"/~delay=" + std::to_wstring(kDelayMs) + urlPath;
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
    std::wprintf(L"%ls, %d rounds\n", urlPath.c_str(), rounds);
    std::printf(
        "open to first sample: file reader %.0f ms, URL reader %.0f ms, with %d ms a "
        "reply "
        "%.0f ms; %.0f requests; round trips %.1f (aim <= %.0f)\n",
        Median(files), Median(urls), kDelayMs, Median(slow), Median(requests), roundTrips,
        kRoundTripAim);
    return 0;
}

int RunSeeks(const std::wstring& base, const std::wstring& path, const std::wstring& urlPath,
             int rounds) {
    const std::wstring delayed = base + L"/~delay=" + std::to_wstring(kDelayMs) + urlPath;
    std::vector<double> files, urls, extra;
    for (int i = 0; i < rounds; ++i) {
        double file = 0, url = 0;
        const bool fileFirst = i % 2 == 0;
        if ((fileFirst && !TimeSeek(FileReader(), path, &file)) ||
            !TimeSeek(UrlReader(), delayed, &url) ||
            (!fileFirst && !TimeSeek(FileReader(), path, &file)))
            return 1;
        files.push_back(file * 1000);
        urls.push_back(url * 1000);
        extra.push_back((url - file) * 1000 / kDelayMs);
    }
    const double roundTrips = Median(extra);
    std::wprintf(L"%ls, %d rounds\n", urlPath.c_str(), rounds);
    std::printf(
        "seek while playing to first sample: file reader %.0f ms, URL reader with %d "
        "ms a reply "
        "%.0f ms; ratio %.2f; extra round trips %.1f (aim <= %.0f: %s)\n",
        Median(files), kDelayMs, Median(urls), Median(urls) / std::max(Median(files), 1.0),
        roundTrips, kSeekRoundTripAim, roundTrips <= kSeekRoundTripAim ? "met" : "missed");
    return 0;
}

int RunLive(const std::wstring& base, const std::wstring& urlPath, int bps, int rounds) {
    const std::wstring live = L"/~live=" + std::to_wstring(bps);
    const std::wstring plain = base + live + urlPath;
    const std::wstring delayed = base + L"/~delay=" + std::to_wstring(kDelayMs) + live + urlPath;
    std::vector<double> plains, slow, buffered;
    for (int i = 0; i < rounds; ++i) {
        for (const bool late : {i % 2 == 0, i % 2 != 0}) {
            CUrlReader* reader = nullptr;
            ComPtr<IBaseFilter> source = UrlReader(&reader);
            Playing playing;
            double seconds = 0;
            if (!source || !Play(source, late ? delayed : plain, false, &playing, &seconds))
                return 1;
            (late ? slow : plains).push_back(seconds * 1000);
            if (late)
                buffered.push_back(static_cast<double>(reader->StreamStats().furthestRead));
        }
    }
    const double bytes = Median(buffered);
    const double bufferMs = bytes * 1000 / bps;
    const double roundTrips = (Median(slow) - Median(plains)) / kDelayMs;
    const double overBuffer = (Median(slow) - bufferMs) / kDelayMs;
    std::wprintf(L"%ls at %d bytes/s, %d rounds\n", urlPath.c_str(), bps, rounds);
    std::printf(
        "live open to first sample: %.0f ms, with %d ms a reply %.0f ms (extra round "
        "trips "
        "%.1f); the splitter read %.0f bytes before its first sample, %.0f ms at the "
        "stream's "
        "rate; with the delay %.1f round trips beyond that (aim <= %.0f: %s)\n",
        Median(plains), kDelayMs, Median(slow), roundTrips, bytes, bufferMs, overBuffer,
        kLiveRoundTripAim, overBuffer <= kLiveRoundTripAim ? "met" : "missed");
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    const bool seek = mode == L"--seek";
    const bool live = mode == L"--live";
    const int first = seek || live ? 2 : 1;  // the first argument after the mode
    if (argc < first + 2) {
        std::fprintf(stderr,
                     "usage: open_latency_bench [--seek] <file path> <URL path> [rounds]\n"
                     "       open_latency_bench --live <URL path> <BPS> [rounds]\n");
        return 2;
    }
    const char* env = std::getenv("MARVOLET_HTTP_BASE");
    if (!env) {
        std::fprintf(stderr, "open_latency_bench: MARVOLET_HTTP_BASE is not set\n");
        return 2;
    }
    const std::wstring base(env, env + std::strlen(env));
    const int rounds = argc > first + 2 ? _wtoi(argv[first + 2]) : seek || live ? 5 : 9;
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)))
        return 1;
    const int result = live   ? RunLive(base, argv[first], _wtoi(argv[first + 1]), rounds)
                       : seek ? RunSeeks(base, argv[first], argv[first + 1], rounds)
                              : RunOpens(base, argv[first], argv[first + 1], rounds);
    CoUninitialize();
    return result;
}
