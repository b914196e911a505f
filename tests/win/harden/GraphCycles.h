// One cycle of a long run on Wine's real graphs: the player's own handlers (Open or Filter1,
// then Play, a moment of playing, then Close) on a player window, or the bare baseline, a
// program's least work for the same: build, run and release a graph of the same clip with
// the GDI renderer. The baseline's variants leave one part out or add one step, to tell where
// the platform's growth comes from.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

class CPlayerApp;

// The player's handlers over a window laid out like the player's, its open dialog scripted
// to pick one clip every time (and to remember nothing, so the run itself does not grow).
class PlayerCycles {
public:
    explicit PlayerCycles(const std::string& clip);
    ~PlayerCycles();
    PlayerCycles(const PlayerCycles&) = delete;
    PlayerCycles& operator=(const PlayerCycles&) = delete;

    // One Open (or Filter1), Play, playing until the position has moved, Close. Returns an
    // empty string, or what went wrong.
    std::string OpenPlayClose(bool filtered);

    CPlayerApp& App();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The bare program's graph and its variants.
struct BareOptions {
    bool renderFile = true;      // false: only the graph manager and the filters added
    bool run = true;             // false: rendered, never run
    bool grabber = true;         // a Sample Grabber held to RGB24, as the player adds
    bool audio = true;           // false: the audio renderer is taken out after rendering
    bool video = true;           // false: the video renderer is taken out after rendering
    bool freeLibraries = false;  // CoFreeUnusedLibraries after each release
};

// Parses "baseline", "graph-only", "no-run", "no-grabber", "no-audio", "no-video",
// "free-libraries"; false for anything else.
bool ParseBareVariant(const std::string& name, BareOptions& options);

// One build, run (until the position has moved), stop and release. Empty, or what failed.
std::string BareCycle(const std::wstring& clip, const BareOptions& options);

// Pumps this thread's messages until done() holds or boundMs passes; returns done().
template <class Done>
bool PumpUntil(Done done, DWORD boundMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (done())
            return true;
        if (GetTickCount() - start > boundMs)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}
