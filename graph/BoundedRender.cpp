#include "graph/BoundedRender.h"

#include <objbase.h>
#include <wrl/client.h>

#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "app/Auxiliary.h"
#include "app/HeldMessages.h"
#include "graph/VideoWindow.h"

using Microsoft::WRL::ComPtr;

namespace {

DWORD g_boundMs = 15000;
LONG g_running = 0;  // render threads started and not yet ended

// Shared by the waiting thread and the render thread; whichever lets go last frees it, so a
// render given up still has its graph and its name for as long as it runs.
struct RenderJob {
    LONG refs = 2;
    ComPtr<IGraphBuilder> graph;
    std::wstring name;
    RenderStep step = nullptr;
    HRESULT hr = E_FAIL;
    // How to cancel the step, once its source has offered it, and whether a cancel came.
    std::mutex abortLock;
    ComPtr<IAMOpenProgress> abort;
    bool abortAsked = false;
};

thread_local RenderJob* t_job = nullptr;  // on a render thread: its own job
RenderJob* g_waiting = nullptr;           // on the user-interface thread: the job waited for

void LetGo(RenderJob* job) {
    if (InterlockedDecrement(&job->refs) == 0)
        delete job;
}

DWORD WINAPI RenderThread(void* parameter) {
    auto* job = static_cast<RenderJob*>(parameter);
    const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(init))
        Reported(init, "CoInitializeEx(NULL, COINIT_MULTITHREADED)");
    t_job = job;
    job->hr = job->step(job->graph.Get(), job->name.c_str());
    t_job = nullptr;
    {
        const std::lock_guard<std::mutex> lock(job->abortLock);
        job->abort.Reset();
    }
    job->graph.Reset();  // before COM goes, on this thread
    if (SUCCEEDED(init))
        CoUninitialize();
    LetGo(job);
    InterlockedDecrement(&g_running);
    return 0;
}

bool IsInput(UINT message) {
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK);
}

// Handles what may not wait for the open: messages other threads send (the render thread's
// filters among them), painting, and input, whose windows answer it (a menu opens, a button
// goes down); what it turns into for the player is held by the window procedure. Other
// posted messages are held as they come.
void ServeWhileWaiting() {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    while (PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE | PM_QS_PAINT))
        DispatchMessageW(&msg);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_INPUT | PM_QS_POSTMESSAGE)) {
        if (!IsInput(msg.message)) {
            HoldUntilOpenEnds(msg);
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Whether hThread ended within the bound, serving the queue meanwhile.
bool WaitServing(HANDLE hThread) {
    const ULONGLONG deadline = GetTickCount64() + g_boundMs;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            return false;
        const DWORD r = MsgWaitForMultipleObjects(1, &hThread, FALSE,
                                                  static_cast<DWORD>(deadline - now), QS_ALLINPUT);
        if (r == WAIT_OBJECT_0)
            return true;
        if (r == WAIT_OBJECT_0 + 1) {
            ServeWhileWaiting();
        } else if (r != WAIT_TIMEOUT) {
            DebugMsg("ERROR: MsgWaitForMultipleObjects() failed (Error %ld)\n", GetLastError());
            return WaitForSingleObject(hThread, static_cast<DWORD>(deadline - now)) ==
                   WAIT_OBJECT_0;
        }
    }
}

}  // namespace

HRESULT RenderFileStep(IGraphBuilder* pGB, const wchar_t* wFileName) {
    return pGB->RenderFile(wFileName, nullptr);
}

HRESULT RenderWithin(IGraphBuilder* pGB, const wchar_t* wFileName, RenderStep step) {
    if (!pGB || !wFileName || !step)
        return E_POINTER;
    auto* job = new (std::nothrow) RenderJob;
    if (!job)
        return E_OUTOFMEMORY;
    job->graph = pGB;
    job->name = wFileName;
    job->step = step;
    InterlockedIncrement(&g_running);
    HANDLE hThread = CreateThread(nullptr, 0, &RenderThread, job, 0, nullptr);
    if (!hThread) {
        DebugMsg("ERROR: CreateThread() failed (Error %ld)\n", GetLastError());
        InterlockedDecrement(&g_running);
        delete job;
        return step(pGB, wFileName);
    }
    RenderJob* const outer = std::exchange(g_waiting, job);
    const bool ended = WaitServing(hThread);
    g_waiting = outer;
    CloseHandle(hThread);
    const HRESULT hr = ended ? job->hr : kRenderTimedOut;
    LetGo(job);
    return hr;
}

void OfferRenderAbort(IUnknown* pSource) {
    RenderJob* const job = t_job;
    if (!job || !pSource)
        return;
    ComPtr<IAMOpenProgress> pProgress;
    if (FAILED(pSource->QueryInterface(IID_IAMOpenProgress,
                                       reinterpret_cast<void**>(pProgress.GetAddressOf()))) ||
        !pProgress)
        return;
    bool asked = false;
    {
        const std::lock_guard<std::mutex> lock(job->abortLock);
        job->abort = pProgress;
        asked = job->abortAsked;
    }
    if (asked)
        Reported(pProgress->AbortOperation(), "pProgress->AbortOperation()");
}

bool RenderWaiting() { return g_waiting != nullptr; }

void CancelRender() {
    RenderJob* const job = g_waiting;
    if (!job)
        return;
    ComPtr<IAMOpenProgress> pProgress;
    {
        const std::lock_guard<std::mutex> lock(job->abortLock);
        if (job->abortAsked)
            return;
        job->abortAsked = true;
        pProgress = job->abort;
    }
    // Outside the lock: the source ends its waits, and the step returns on its own thread.
    if (pProgress)
        Reported(pProgress->AbortOperation(), "pProgress->AbortOperation()");
}

LONG RendersStillRunning() { return InterlockedCompareExchange(&g_running, 0, 0); }

DWORD SetRenderBound(DWORD milliseconds) {
    const DWORD previous = g_boundMs;
    g_boundMs = milliseconds;
    return previous;
}
