// The cost of extracting a stream's sound into a WAV file: the same clip through two graphs
// without a clock, one whose audio ends in the WAV writer and Wine's File Writer, one whose
// audio ends in a null renderer; the graphs take turns, a fresh pair each round, and the
// median ratio of their times from Run to the end of the stream is printed.
// usage: extraction_bench <clip> <wav file> <label> [rounds]
#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

constexpr double kAim = 1.10;
constexpr long kEndBoundMs = 300000;

const CLSID kWavDest = {
    0x1BFB34C5, 0x5BE3, 0x4153, {0x80, 0x0C, 0x39, 0x5F, 0xF8, 0xF6, 0xE3, 0xD4}};
const CLSID kFileWriter = {
    0x8596E5F0, 0x0DA5, 0x11D0, {0xBD, 0x21, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
const CLSID kNullRenderer = {
    0xC1F400A4, 0x3F08, 0x11d3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

#define BENCH_CHECK(call)                                                         \
    do {                                                                          \
        const HRESULT hr_ = (call);                                               \
        if (FAILED(hr_)) {                                                        \
            std::fprintf(stderr, "extraction_bench: %s failed: 0x%08lx\n", #call, \
                         static_cast<unsigned long>(hr_));                        \
            return hr_;                                                           \
        }                                                                         \
    } while (0)

ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction) {
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(&pins)))
        return nullptr;
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION d;
        if (SUCCEEDED(pin->QueryDirection(&d)) && d == direction)
            return pin;
    }
    return nullptr;
}

HRESULT AddFilter(IGraphBuilder* graph, REFCLSID clsid, const wchar_t* name,
                  ComPtr<IBaseFilter>* filter) {
    BENCH_CHECK(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&*filter)));
    return graph->AddFilter(filter->Get(), name);
}

// The audio renderer replaced by the WAV writer into the File Writer, or by a null renderer.
HRESULT Finish(IGraphBuilder* g, IPin* audio, IBaseFilter* renderer, const AM_MEDIA_TYPE* mt,
               const wchar_t* wavPath, bool toWav) {
    BENCH_CHECK(g->RemoveFilter(renderer));
    if (!toWav) {
        ComPtr<IBaseFilter> null;
        BENCH_CHECK(AddFilter(g, kNullRenderer, L"Null Renderer", &null));
        return g->ConnectDirect(audio, FirstPin(null.Get(), PINDIR_INPUT).Get(), mt);
    }
    ComPtr<IBaseFilter> wavDest, fileWriter;
    BENCH_CHECK(AddFilter(g, kWavDest, L"WAV Dest", &wavDest));
    BENCH_CHECK(AddFilter(g, kFileWriter, L"File Writer", &fileWriter));
    ComPtr<IFileSinkFilter> sink;
    BENCH_CHECK(fileWriter.As(&sink));
    DeleteFileW(wavPath);
    BENCH_CHECK(sink->SetFileName(wavPath, nullptr));
    BENCH_CHECK(g->ConnectDirect(audio, FirstPin(wavDest.Get(), PINDIR_INPUT).Get(), mt));
    return g->Connect(FirstPin(wavDest.Get(), PINDIR_OUTPUT).Get(),
                      FirstPin(fileWriter.Get(), PINDIR_INPUT).Get());
}

// The clip rendered, its audio renderer replaced by the WAV writer into the File Writer, or
// by a null renderer; no clock.
HRESULT Build(const wchar_t* clip, const wchar_t* wavPath, bool toWav,
              ComPtr<IGraphBuilder>* graph) {
    BENCH_CHECK(
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&*graph)));
    IGraphBuilder* g = graph->Get();
    BENCH_CHECK(g->RenderFile(clip, nullptr));
    ComPtr<IBaseFilter> renderer;
    BENCH_CHECK(g->FindFilterByName(L"Default DirectSound Device", &renderer));
    ComPtr<IPin> audio;
    BENCH_CHECK(FirstPin(renderer.Get(), PINDIR_INPUT)->ConnectedTo(&audio));
    // Both graphs carry the very type the audio renderer was given: the decoded sound.
    AM_MEDIA_TYPE mt{};
    BENCH_CHECK(audio->ConnectionMediaType(&mt));
    const HRESULT hr = Finish(g, audio.Get(), renderer.Get(), &mt, wavPath, toWav);
    CoTaskMemFree(mt.pbFormat);
    if (mt.pUnk)
        mt.pUnk->Release();
    BENCH_CHECK(hr);
    ComPtr<IMediaFilter> mediaFilter;
    BENCH_CHECK(graph->As(&mediaFilter));
    return mediaFilter->SetSyncSource(nullptr);
}

double Now() {
    LARGE_INTEGER t, f;
    QueryPerformanceCounter(&t);
    QueryPerformanceFrequency(&f);
    return static_cast<double>(t.QuadPart) / static_cast<double>(f.QuadPart);
}

// Seconds from Run to the end of the stream, or a negative number on failure.
double TimeToEnd(IGraphBuilder* graph) {
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEventEx> events;
    if (FAILED(graph->QueryInterface(IID_IMediaControl,
                                     reinterpret_cast<void**>(control.GetAddressOf()))) ||
        FAILED(graph->QueryInterface(IID_IMediaEventEx,
                                     reinterpret_cast<void**>(events.GetAddressOf()))))
        return -1;
    const double start = Now();
    if (FAILED(control->Run()))
        return -1;
    long code = 0;
    const HRESULT hr = events->WaitForCompletion(kEndBoundMs, &code);
    const double seconds = Now() - start;
    control->Stop();
    return hr == S_OK && code == EC_COMPLETE ? seconds : -1;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One graph built and run to its end; its time, or negative on failure.
double Measure(const wchar_t* clip, const wchar_t* wavPath, bool toWav) {
    ComPtr<IGraphBuilder> graph;
    if (FAILED(Build(clip, wavPath, toWav, &graph)))
        return -1;
    return TimeToEnd(graph.Get());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: extraction_bench <clip> <wav file> <label> [rounds]\n");
        return 2;
    }
    const int rounds = argc > 4 ? std::max(1, _wtoi(argv[4])) : 5;
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        std::fprintf(stderr, "extraction_bench: CoInitializeEx failed\n");
        return 1;
    }
    std::vector<double> ratios, wav, null;
    // A first pair unmeasured: the clip into the file cache, the decoders loaded.
    Measure(argv[1], argv[2], true);
    Measure(argv[1], argv[2], false);
    for (int round = 0; round < rounds; ++round) {
        // The order alternates, so that neither side always runs on a warmer cache.
        const bool wavFirst = round % 2 == 0;
        const double first = Measure(argv[1], argv[2], wavFirst);
        const double second = Measure(argv[1], argv[2], !wavFirst);
        if (first < 0 || second < 0) {
            std::fprintf(stderr, "extraction_bench: a graph did not run to its end\n");
            CoUninitialize();
            return 1;
        }
        wav.push_back(wavFirst ? first : second);
        null.push_back(wavFirst ? second : first);
        ratios.push_back(wav.back() / null.back());
        std::printf("round %d: into the WAV file %.3f s, into a null renderer %.3f s, ratio %.3f\n",
                    round + 1, wav.back(), null.back(), ratios.back());
    }
    std::printf(
        "%ls: time into the WAV file over a null renderer: ratio %.3f (aim <= %.2f)  "
        "median of %d rounds; medians %.3f s and %.3f s\n",
        argv[3], Median(ratios), kAim, rounds, Median(wav), Median(null));
    DeleteFileW(argv[2]);
    CoUninitialize();
    return 0;
}
