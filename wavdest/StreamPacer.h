// Holds a streaming thread until a sample's start time comes on the graph's reference clock,
// as a renderer does, so that a writer downstream receives the stream as it would have been
// played: nothing while paused, each sample at its time while running. Without a clock (a
// graph run as fast as it goes) nothing waits.
//
// Threads: WaitFor runs on the streaming thread; the state calls come from the thread that
// changes the filter's state or flushes, and release a waiting thread at once. The state is
// guarded by a lock of the pacer's own, never held while waiting.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include "kit/CritSec.h"

class CStreamPacer {
public:
    CStreamPacer();
    ~CStreamPacer();
    CStreamPacer(const CStreamPacer&) = delete;
    CStreamPacer& operator=(const CStreamPacer&) = delete;

    // Running: stream time 0 is tStart on pClock (null: no clock, no waiting).
    void Run(IReferenceClock* pClock, REFERENCE_TIME tStart);
    // Paused (or stopped): samples are held until Run.
    void Pause();
    // Stopping or flushing: a waiting thread returns at once, and so does every wait until
    // Resume (pausing from stopped, or the end of a flush).
    void Abort();
    void Resume();

    // S_OK once the sample starting at tSampleStart (stream time) is due; S_FALSE when
    // aborted.
    HRESULT WaitFor(REFERENCE_TIME tSampleStart);
    // Whether the graph runs on a clock, so that samples go at their time.
    bool Paced();

private:
    void Changed();

    CCritSec m_lock;
    bool m_bAborted = false;
    bool m_bRunning = false;
    bool m_bHasClock = false;
    Microsoft::WRL::ComPtr<IReferenceClock> m_pClock;
    REFERENCE_TIME m_tStart = 0;
    HANDLE m_hChanged;  // auto-reset: set by every state call
    HANDLE m_hDue;      // auto-reset: the clock's advise
};
