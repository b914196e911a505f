// One cycle of a long run on Wine's real graphs: the player's own handlers (Open or Filter1,
// then Play, a moment of playing, then Close) on a player window, or the bare baseline, a
// program's least work for the same: build, run and release a graph of the same clip with
// the GDI renderer. The baseline's variants leave one part out or add one step, to tell where
// the platform's growth comes from. Both need COM on the calling thread: the player object
// initialises it, as the player does, and so does the bare program.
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
    bool sourceOnly = false;     // only AddSourceFilter: the file's source, nothing rendered
    bool clockless = false;      // SetSyncSource(NULL) on the graph before it is released
    bool reuseAudio = false;     // one DirectSound renderer for every graph of the run
};

// Parses "baseline", "graph-only", "source-only", "no-run", "no-grabber", "no-audio",
// "no-video", "free-libraries", "clockless", "reuse-audio"; false for anything else.
bool ParseBareVariant(const std::string& name, BareOptions& options);

// The bare program: COM of its own on this thread for as long as it lives.
class BareCycles {
public:
    explicit BareCycles(const BareOptions& options);
    ~BareCycles();
    BareCycles(const BareCycles&) = delete;
    BareCycles& operator=(const BareCycles&) = delete;

    // One build, run (until the position has moved), stop and release. Empty, or what failed.
    std::string BuildRunRelease(const std::wstring& clip);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
