// TEMPORARY experiment, removed before the report.
#include "tests/win/graph/FakePlayer.h"
#include "tests/win/support/Media.h"
#include <qedit.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {
// Counts samples and keeps the time of the newest one. The Sample Grabber calls SampleCB on a
// streaming thread while the test thread reads the fields, hence the atomics. The object lives on
// the test's stack for one round, so the reference counts are constants and nothing deletes it.
class Cb : public ISampleGrabberCB {
public:
    std::atomic<long> count{0};
    // Milliseconds, converted from the sample's time in seconds: 39.5 becomes 39500. It stays -1
    // until a sample arrives.
    std::atomic<long long> last{-1};
    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
        if (iid == IID_IUnknown || iid == IID_ISampleGrabberCB) { *ppv = this; return S_OK; }
        *ppv = nullptr; return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SampleCB(double t, IMediaSample*) override { ++count; last = (long long)(t * 1000); return S_OK; }
    STDMETHODIMP BufferCB(double, BYTE*, long) override { return S_OK; }
};
void Pump(DWORD ms) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) { TranslateMessage(&msg); DispatchMessageA(&msg); }
        Sleep(10);
    }
}
// Refuses the video renderer as if its class were not registered and passes other classes on to
// COM.
HRESULT NoGdi(REFCLSID c, LPUNKNOWN o, DWORD x, REFIID i, void** p) {
    if (c == CLSID_VideoRenderer) return REGDB_E_CLASSNOTREG;
    return CoCreateInstance(c, o, x, i, p);
}
class SeekStallProbe : public SharedWindowTest {};
TEST_F(SeekStallProbe, Run) {
    for (int round = 0; round < 6; ++round) {
        CPlayerApp app;
        BorrowWindow(app, Host());
        ScriptedDialog dialog;
        dialog.Choose(MediaPathA(std::getenv("PROBE_FILE") ? std::getenv("PROBE_FILE") : "long.avi"));
        // PROBE_MODE is read by position: a digit for the number of seeks, the way to seek, n for
        // no callback, d for NoGdi. For example, 2t-d makes two seeks, each between Stop and Run,
        // with samples counted and the video renderer refused. NoGdi has to be set before
        // OnFileOpen builds the graph.
        if (std::getenv("PROBE_MODE") && std::getenv("PROBE_MODE")[3] == 'd') SetComCreateFn(&NoGdi);
        std::printf("opening %d\n", round); std::fflush(stdout);
        ASSERT_EQ(S_OK, app.OnFileOpen());
        std::printf("opened\n"); std::fflush(stdout);
        Cb cb;
        Microsoft::WRL::ComPtr<ISampleGrabber> sg;
        ASSERT_HRESULT_SUCCEEDED(app.m_pSG.As(&sg));
        const char* m2 = std::getenv("PROBE_MODE");
        if (!(m2 && m2[2] == 'n')) sg->SetCallback(&cb, 0);
        app.OnPlay();
        Pump(2000);
        const char* mode = std::getenv("PROBE_MODE");
        const int seeks = mode ? mode[0] - '0' : 3;
        Microsoft::WRL::ComPtr<IMediaControl> mc;
        app.m_pGB.As(&mc);
        if (mode && mode[1] == 'P') app.OnPause();
        for (int i = 0; i < seeks; ++i) {
            if (mode && mode[1] == 'p') mc->Pause();
            if (mode && mode[1] == 't') mc->Stop();
            // By default the three seeks pass 38, 39 and 40, so each asks for a new position.
            app.OnPrevious((std::getenv("PROBE_TARGET") ? std::atoi(std::getenv("PROBE_TARGET")) : 38) + i);
            if (mode && (mode[1] == 'p' || mode[1] == 't')) mc->Run();
            Pump(30);
        }
        if (mode && mode[1] == 'P') { Pump(500); app.OnPlay(); }
        const long before = cb.count;
        Pump(3000);
        Microsoft::WRL::ComPtr<IMediaSeeking> ms;
        app.m_pGB.As(&ms);
        LONGLONG cur = 0; ms->GetCurrentPosition(&cur);
        std::printf("round %d seeks %d: samples after seeks %ld, last sample %lld ms, graph %lld ms\n",
                    round, seeks, cb.count - before, (long long)cb.last, (long long)(cur / 10000));
        sg->SetCallback(nullptr, 0);
        // With no callback the count stays 0 and proves nothing, so that mode skips the check. A
        // stall ends the process before OnFileClose, which could hang on a graph whose streams
        // have stopped.
        if (!(m2 && m2[2] == 'n') && cb.count - before == 0) { std::printf("STALL\n"); std::fflush(stdout); ExitProcess(0); }
        std::printf("closing\n"); std::fflush(stdout);
        app.OnFileClose();
        std::printf("closed\n"); std::fflush(stdout);
        ReturnWindow(app);
    }
}
}
