// The baseline of the playback benchmark: the least a program can do to play a file with
// DirectShow. It times CoCreateInstance(CLSID_FilterGraph) plus RenderFile, runs the graph,
// says so, and keeps playing (pumping its thread's messages, as any program with a video
// window must) until a line or the end arrives on its standard input, or two minutes pass.
// usage: render_only <file>     output: "render_ms <t>", then "playing"
#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <cstdio>

using Microsoft::WRL::ComPtr;

namespace {

constexpr DWORD kPlayBoundMs = 120000;

double Milliseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) /
           static_cast<double>(frequency.QuadPart);
}

DWORD WINAPI WaitForInput(void*)
{
    char byte;
    DWORD read = 0;
    // Any byte, the end of the stream or a read error all mean "stop".
    ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &read, nullptr);
    return 0;
}

void PlayUntilTold()
{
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
        const DWORD woke = MsgWaitForMultipleObjects(1, &reader, FALSE, kPlayBoundMs - elapsed,
                                                     QS_ALLINPUT);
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

int Play(const wchar_t* file)
{
    LARGE_INTEGER before, after;
    QueryPerformanceCounter(&before);
    ComPtr<IGraphBuilder> graph;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_PPV_ARGS(&graph));
    if (FAILED(hr)) {
        std::fprintf(stderr, "render_only: CoCreateInstance failed: 0x%08lx\n", hr);
        return 1;
    }
    hr = graph->RenderFile(file, nullptr);
    QueryPerformanceCounter(&after);
    if (FAILED(hr)) {
        std::fprintf(stderr, "render_only: RenderFile failed: 0x%08lx\n", hr);
        return 1;
    }
    std::printf("render_ms %.2f\n", Milliseconds(before, after));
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

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: render_only <file>\n");
        return 2;
    }
    // The same apartment as the player's user-interface thread.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        std::fprintf(stderr, "render_only: CoInitializeEx failed\n");
        return 1;
    }
    const int status = Play(argv[1]);
    CoUninitialize();
    return status;
}
