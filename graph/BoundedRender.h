// The render step of an open (RenderFile, or rendering a source of ours) on a thread of its
// own, with a bound: a platform filter that never returns from building the graph (Wine's AVI
// splitter does not on some damaged files; a stalled server holds a network source) then
// costs the user one failed open instead of the player. While it runs, the window keeps
// answering sent messages and painting, and input reaches its windows, so that the menus and
// the close box answer; posted messages and the commands input turns into are held for after
// the open (app/HeldMessages.h), so no command runs inside another. A command that ends or
// replaces the open cancels a render whose source offered a way to (OfferRenderAbort): the
// network waits of the URL reader end at once. What offers none (the platform's file reader)
// runs on to its end or the bound.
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

// On the render thread, from a step: the source just added to the graph, asked for
// IAMOpenProgress, whose AbortOperation then cancels the render (at once, when a cancel came
// already). A source without the interface leaves the render to the bound.
void OfferRenderAbort(IUnknown* pSource);

// Whether the user-interface thread is inside RenderWithin's wait.
bool RenderWaiting();

// Cancels the render being waited for through its source's AbortOperation, now or as soon as
// the step offers it; nothing when no render waits.
void CancelRender();

// The bound in milliseconds (15 s); tests shorten it. Returns the previous one.
DWORD SetRenderBound(DWORD milliseconds);
