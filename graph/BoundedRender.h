// The render step of an open (RenderFile, or rendering a source of ours) on a thread of its
// own, with a bound: a platform filter that never returns from building the graph (Wine's AVI
// splitter does not on some damaged files; a stalled server holds a network source) then
// costs the user one failed open instead of the player. While it runs, the window keeps
// answering sent messages and painting; posted commands and input wait in the queue for the
// open to end, so no command runs inside another.
#pragma once

#include <windows.h>
#include <dshow.h>

// Renders wFileName into pGB; runs on the render thread, with COM initialised there.
using RenderStep = HRESULT (*)(IGraphBuilder* pGB, const wchar_t* wFileName);

// What RenderWithin returns for a step given up: the graph is still in use by the render
// thread, so the caller must drop it without calling into it (it goes with the thread).
constexpr HRESULT kRenderTimedOut = HRESULT_FROM_WIN32(ERROR_TIMEOUT);

// The plain step: pGB->RenderFile(wFileName, NULL).
HRESULT RenderFileStep(IGraphBuilder* pGB, const wchar_t* wFileName);

// Runs step(pGB, wFileName) on a new thread and waits for it at most the render bound; its
// result, or kRenderTimedOut. Should the thread not start, the step runs here (reported).
HRESULT RenderWithin(IGraphBuilder* pGB, const wchar_t* wFileName, RenderStep step);

// How many render threads are still running: at the end of the process, renders given up at
// the bound that never ended.
LONG RendersStillRunning();

// The bound in milliseconds (15 s); tests shorten it. Returns the previous one.
DWORD SetRenderBound(DWORD milliseconds);
