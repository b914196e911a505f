// The playback benchmark's baseline: the graph the player builds for a file, built with bare
// platform calls in the same order (the GDI video renderer, then a Sample Grabber held to
// RGB24 with buffering on, then RenderFile, the renderer taken out again if no video reached
// it), shown in a window the same way (owner, child style, placed below a strip of controls,
// the window fitted to the video), measured, told to post its events, and entered in the
// running object table under the player's item-name pattern, so that one inspector looks at
// both graphs alike. Playing, stopping and the slider's seek are the platform's calls the
// player makes for them, and nothing else.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#define SAME_GRAPH_NOTIFY (WM_APP + 1)

class SameGraph {
public:
    SameGraph() = default;
    ~SameGraph() { Close(); }
    SameGraph(const SameGraph&) = delete;
    SameGraph& operator=(const SameGraph&) = delete;

    // Builds the graph for `path` into `window`, its video below `top` pixels of controls;
    // the length in seconds on success. Failures are written to the debugger output.
    HRESULT Open(const wchar_t* path, HWND window, int top, LONGLONG* seconds);
    // Places the video window over the client area below the strip.
    void Fit(HWND window, int top);
    HRESULT Run();
    // Stop for the slider's seek, the seek to `seconds`, and back to the state it was in.
    HRESULT SeekInPlace(LONGLONG seconds);
    void DrainEvents();
    // Stops, detaches and releases the graph; nothing when there is none.
    void Close();
    bool Exists() const { return m_graph != nullptr; }

private:
    Microsoft::WRL::ComPtr<IGraphBuilder> m_graph;
    Microsoft::WRL::ComPtr<IBaseFilter> m_grabber;
    DWORD m_rotCookie = 0;
};
