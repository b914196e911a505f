// The common start of the transport and seek commands: a graph to act on, opened through
// the open dialog when there is none, and the interface the command drives.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

class CPlayerApp;

// S_OK when a graph exists or OnFileOpen made one; otherwise OnFileOpen's code, reported.
HRESULT EnsureGraph(CPlayerApp& app);

// Both: S_OK with the interface, the failed query's code (reported), or E_FAIL when the query
// hands out nothing.
HRESULT QueryMediaControl(IGraphBuilder* pGB, Microsoft::WRL::ComPtr<IMediaControl>& pMC);
HRESULT QueryMediaSeeking(IGraphBuilder* pGB, Microsoft::WRL::ComPtr<IMediaSeeking>& pMS);

// Seeks to pos, keeping the stop position (reported on failure).
HRESULT SeekTo(IMediaSeeking* pMS, LONGLONG pos);

// SeekTo for a graph in any state. Wine's graph manager, seeked while it runs or pauses a
// file with video and sound, may stop delivering frames and later hangs in Stop; so a running
// or paused graph is stopped for the seek and put back in its state (each step reported on
// failure). Returns the seek's code.
HRESULT SeekInPlace(IGraphBuilder* pGB, IMediaSeeking* pMS, LONGLONG pos);
