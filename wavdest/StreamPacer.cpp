#include "wavdest/StreamPacer.h"

using Microsoft::WRL::ComPtr;

CStreamPacer::CStreamPacer()
    : m_hChanged(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_hDue(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

CStreamPacer::~CStreamPacer() {
    if (m_hChanged)
        CloseHandle(m_hChanged);
    if (m_hDue)
        CloseHandle(m_hDue);
}

void CStreamPacer::Changed() {
    if (m_hChanged)
        SetEvent(m_hChanged);
}

void CStreamPacer::Resume() {
    CAutoLock lock(&m_lock);
    m_bAborted = false;
    Changed();
}

void CStreamPacer::Run(IReferenceClock* pClock, REFERENCE_TIME tStart) {
    CAutoLock lock(&m_lock);
    m_pClock = pClock;
    m_bHasClock = pClock != nullptr;
    m_tStart = tStart;
    m_bRunning = true;
    Changed();
}

void CStreamPacer::Pause() {
    CAutoLock lock(&m_lock);
    m_bRunning = false;
    Changed();
}

void CStreamPacer::Abort() {
    CAutoLock lock(&m_lock);
    m_bAborted = true;
    Changed();
}

bool CStreamPacer::Paced() {
    CAutoLock lock(&m_lock);
    return m_bHasClock;
}

HRESULT CStreamPacer::WaitFor(REFERENCE_TIME tSampleStart) {
    // Without events there is no waiting: the stream goes as fast as it comes.
    if (!m_hChanged || !m_hDue)
        return S_OK;
    for (;;) {
        ComPtr<IReferenceClock> pClock;
        REFERENCE_TIME tStart = 0;
        {
            CAutoLock lock(&m_lock);
            if (m_bAborted)
                return S_FALSE;
            if (m_bRunning && !m_bHasClock)
                return S_OK;
            pClock = m_pClock;
            tStart = m_tStart;
            if (!m_bRunning)
                pClock.Reset();
        }
        if (!pClock) {  // paused: held until running, stopped or flushed
            WaitForSingleObject(m_hChanged, INFINITE);
            continue;
        }
        REFERENCE_TIME now = 0;
        if (FAILED(pClock->GetTime(&now)) || now >= tStart + tSampleStart)
            return S_OK;
        ResetEvent(m_hDue);  // a late advise of an earlier wait must not count
        DWORD_PTR cookie = 0;
        if (FAILED(pClock->AdviseTime(tStart, tSampleStart, reinterpret_cast<HEVENT>(m_hDue),
                                      &cookie)))
            return S_OK;  // a clock that cannot advise cannot pace
        const HANDLE handles[] = {m_hChanged, m_hDue};
        const DWORD woke = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
        pClock->Unadvise(cookie);
        if (woke == WAIT_OBJECT_0 + 1)
            return S_OK;
        if (woke != WAIT_OBJECT_0)
            return S_OK;  // the wait itself failed: write rather than hang
    }
}
