// The baseline of the playback benchmark: the least a program can do to play a file with
// DirectShow. It times CoCreateInstance(CLSID_FilterGraph) plus RenderFile, runs the graph,
// says so, and keeps playing (pumping its thread's messages, as any program with a video
// window must) until a line or the end arrives on its standard input, or two minutes pass.
// For telling where a slower open spends its time, --like-player first adds what the player
// adds before RenderFile (a Sample Grabber held to RGB24 with buffering on, and the GDI video
// renderer), inside the timed span.
// usage: render_only [--like-player] <file>
// output: "started" (then it waits for a line), "render_ms <t> create_ms <t>", "playing"
#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <qedit.h>

#include <cstdio>
#include <cwchar>

using Microsoft::WRL::ComPtr;

namespace {

constexpr DWORD kPlayBoundMs = 120000;

const CLSID kSampleGrabber = {
    0xC1F400A0, 0x3F08, 0x11d3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

#define RENDER_CHECK(call)                                                   \
    do {                                                                     \
        const HRESULT hr_ = (call);                                          \
        if (FAILED(hr_)) {                                                   \
            std::fprintf(stderr, "render_only: %s failed: 0x%08lx\n", #call, \
                         static_cast<unsigned long>(hr_));                   \
            return hr_;                                                      \
        }                                                                    \
    } while (0)

HRESULT AddPlayersFilters(IGraphBuilder* graph) {
    ComPtr<IBaseFilter> grabber, renderer;
    RENDER_CHECK(
        CoCreateInstance(kSampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&grabber)));
    RENDER_CHECK(graph->AddFilter(grabber.Get(), L"SampleGrabber"));
    ComPtr<ISampleGrabber> control;
    RENDER_CHECK(grabber.As(&control));
    AM_MEDIA_TYPE mt = {};
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = MEDIASUBTYPE_RGB24;
    RENDER_CHECK(control->SetMediaType(&mt));
    RENDER_CHECK(control->SetBufferSamples(TRUE));
    RENDER_CHECK(CoCreateInstance(CLSID_VideoRenderer, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_PPV_ARGS(&renderer)));
    RENDER_CHECK(graph->AddFilter(renderer.Get(), L"Video Renderer"));
    return S_OK;
}

double Milliseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) /
           static_cast<double>(frequency.QuadPart);
}

DWORD WINAPI WaitForInput(void*) {
    char byte;
    DWORD read = 0;
    // Any byte, the end of the stream or a read error all mean "stop".
    ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &read, nullptr);
    return 0;
}

// Returns at the end of a line on the standard input, or at its end or a read error.
void WaitForLine() {
    char byte = 0;
    DWORD read = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &read, nullptr) && read == 1 &&
           byte != '\n') {
    }
}

void PlayUntilTold() {
    HANDLE reader = CreateThread(nullptr, 0, WaitForInput, nullptr, 0, nullptr);
    if (reader == nullptr) {
        std::fprintf(stderr, "render_only: CreateThread failed (Error %lu)\n", GetLastError());
        return;
    }
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= kPlayBoundMs)
            break;
        const DWORD woke =
            MsgWaitForMultipleObjects(1, &reader, FALSE, kPlayBoundMs - elapsed, QS_ALLINPUT);
        if (woke != WAIT_OBJECT_0 + 1)
            break;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    CloseHandle(reader);
}

int Play(const wchar_t* file, bool likePlayer) {
    LARGE_INTEGER before, created, after;
    QueryPerformanceCounter(&before);
    ComPtr<IGraphBuilder> graph;
    HRESULT hr =
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph));
    if (FAILED(hr)) {
        std::fprintf(stderr, "render_only: CoCreateInstance failed: 0x%08lx\n", hr);
        return 1;
    }
    QueryPerformanceCounter(&created);
    if (likePlayer && FAILED(AddPlayersFilters(graph.Get())))
        return 1;
    hr = graph->RenderFile(file, nullptr);
    QueryPerformanceCounter(&after);
    if (FAILED(hr)) {
        std::fprintf(stderr, "render_only: RenderFile failed: 0x%08lx\n", hr);
        return 1;
    }
    std::printf("render_ms %.2f create_ms %.2f\n", Milliseconds(before, after),
                Milliseconds(before, created));
    std::fflush(stdout);

    ComPtr<IMediaControl> control;
    hr = graph.As(&control);
    if (SUCCEEDED(hr))
        hr = control->Run();
    if (FAILED(hr)) {
        std::fprintf(stderr, "render_only: Run failed: 0x%08lx\n", hr);
        return 1;
    }
    std::printf("playing\n");
    std::fflush(stdout);
    PlayUntilTold();
    hr = control->Stop();
    if (FAILED(hr)) {
        std::fprintf(stderr, "render_only: Stop failed: 0x%08lx\n", hr);
        return 1;
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const bool likePlayer = argc == 3 && std::wcscmp(argv[1], L"--like-player") == 0;
    if (argc != (likePlayer ? 3 : 2)) {
        std::fprintf(stderr, "usage: render_only [--like-player] <file>\n");
        return 2;
    }
    // The same apartment as the player's user-interface thread.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        std::fprintf(stderr, "render_only: CoInitializeEx failed\n");
        return 1;
    }
    // Held here until told, so that the memory of a program that has done nothing yet can be
    // read for comparison.
    std::printf("started\n");
    std::fflush(stdout);
    WaitForLine();
    const int status = Play(argv[argc - 1], likePlayer);
    CoUninitialize();
    return status;
}
