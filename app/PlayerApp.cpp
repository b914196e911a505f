#include "app/PlayerApp.h"

#include <cstdlib>

#include "app/Auxiliary.h"
#include "res/resource.h"

const wchar_t g_pszAppName[] = L"Marvolet";

namespace {

CPlayerApp* g_pCurrent = nullptr;

using SetThreadExecutionStateFn = EXECUTION_STATE(WINAPI*)(EXECUTION_STATE);

// Looked up at run time, since older systems lack the function; there the step is skipped.
void SetExecutionState(EXECUTION_STATE flags) {
    HMODULE hKernel = GetModuleHandleA("kernel32.dll");
    if (!hKernel)
        return;
    FARPROC proc = GetProcAddress(hKernel, "SetThreadExecutionState");
    if (!proc)
        return;
    auto fn = reinterpret_cast<SetThreadExecutionStateFn>(reinterpret_cast<void*>(proc));
    if (fn(flags) == 0)
        DebugMsg("ERROR: SetThreadExecutionState() failed (Error %ld)\n", GetLastError());
}

using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);

// Libraries load from the system folder and the player's own folder only: never from the
// current folder, which the open dialog moves to the chosen file's, so that a DLL planted
// beside a media file is never loaded. SetDefaultDllDirectories is missing from systems
// without the update that brought it (looked up at run time); there SetDllDirectory("")
// still takes the current folder out of the search.
void RestrictDllSearch() {
    HMODULE hKernel = GetModuleHandleA("kernel32.dll");
    const auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void*>(
        hKernel ? GetProcAddress(hKernel, "SetDefaultDllDirectories") : nullptr));
    if (setDefault &&
        !setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_APPLICATION_DIR))
        DebugMsg("ERROR: SetDefaultDllDirectories() failed (Error %ld)\n", GetLastError());
    if (!SetDllDirectoryW(L""))
        DebugMsg("ERROR: SetDllDirectory() failed (Error %ld)\n", GetLastError());
}

}  // namespace

CPlayerApp::CPlayerApp()
    : m_szClassName{}, m_szTitle{}, m_hInstance(nullptr), m_hWnd(nullptr), m_hToolbar(nullptr),
      m_nMinute(0), m_nHour(0), m_nSecond(0), m_nCaptureCount(0), m_hLengthLabel(nullptr),
      m_hTimeLabel(nullptr), m_hTitleLabel(nullptr), m_hSeekBar(nullptr), m_llSeekPos(0),
      m_llDuration(0), m_bClockRunning(false), m_bPaused(false),
      m_bStopped(false), m_szFileName{}, m_szFileTitle{}, m_dwGraphRegister(0),
      m_bFullScreen(false), m_lOrgStyle(0), m_lOrgStyleEx(0), m_fAudioLevel(0.5f) {
    // Before anything loads a library: COM loads its servers from here on.
    RestrictDllSearch();
    if (FAILED(CoInitialize(nullptr))) {
        DebugMsg("CoInitialize Failed!\r\n");
        exit(1);
    }
    SetExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
    g_pCurrent = this;
}

CPlayerApp::~CPlayerApp() {
    if (m_pGB)
        OnFileClose();
    // Whatever the close left behind must go before COM does.
    m_pSG.Reset();
    m_pGB.Reset();
    m_pAudioRenderer.Reset();
    CoUninitialize();
    SetExecutionState(ES_CONTINUOUS);
    if (g_pCurrent == this)
        g_pCurrent = nullptr;
}

CPlayerApp* CPlayerApp::Current() { return g_pCurrent; }

void CPlayerApp::InitApplication(HINSTANCE hInstance, const wchar_t* pszAppName) {
    m_hInstance = hInstance;
    lstrcpynW(m_szClassName, pszAppName, ARRAYSIZE(m_szClassName));
    if (LoadStringW(m_hInstance, IDS_APP_TITLE, m_szTitle, ARRAYSIZE(m_szTitle)) == 0)
        DebugMsg("ERROR: LoadString() failed (Error %ld)\n", GetLastError());
}
