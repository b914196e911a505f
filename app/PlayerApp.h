// The application object: the single owner of the player's state. One static instance,
// g_App (Main.cpp), lives for the whole process; every handler runs on the UI thread.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <vector>

#include "capture/Win32Handles.h"

// Posted by a graph to the main window when events are queued.
constexpr UINT WM_GRAPHNOTIFY = WM_APP + 1;
// The one clock timer of the main window and its period.
constexpr UINT_PTR CLOCK_TIMER_ID = 1;
constexpr UINT CLOCK_TIMER_PERIOD_MS = 1000;

extern const wchar_t g_pszAppName[];

class MediaOpenDialog;  // graph/OpenDialog.h

class CPlayerApp {
public:
    CPlayerApp();
    virtual ~CPlayerApp();
    CPlayerApp(const CPlayerApp&) = delete;
    CPlayerApp& operator=(const CPlayerApp&) = delete;

    // The instance the window procedure routes to: the most recently constructed one.
    static CPlayerApp* Current();

    // Start-up and the main window.
    void InitApplication(HINSTANCE hInstance, const wchar_t* pszAppName);
    bool InitInstance(int nCmdShow);

    // Routing.
    LRESULT OnCommand(HWND hWnd, WPARAM wParam, LPARAM lParam);
    LRESULT OnNotify(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    void OnKeyUp(WPARAM wParam, LPARAM lParam);

    // Position display and seek slider.
    void SetClock(LONGLONG llSeconds);
    void DisplayTime(HWND hLabel);
    void OnTimer();
    void OnHScroll(HWND hControl);

    // Playback graph.
    HRESULT OnFileOpen();
    HRESULT OnFileClose();
    HRESULT OnPlay();
    HRESULT OnPause();
    HRESULT OnStop();
    HRESULT OnRewind();
    HRESULT OnFastForward();
    HRESULT OnPrevious(LONGLONG llSeconds);
    HRESULT OnNext();
    HRESULT OnVolume(BOOL bUp);
    HRESULT OnBalance(BOOL bRight);
    HRESULT OnSize();
    HRESULT OnFullScreen();
    HRESULT EnterFullScreen();
    HRESULT LeaveFullScreen();
    HRESULT OnGraphNotify(LPARAM lParam);

    // The toolbar at a DPI (app/ToolbarDpi.cpp): its images drawn at the nearest size, its
    // buttons, row, labels, their font and the slider scaled from their 96-dpi places.
    void LayOutToolbarForDpi(UINT nDpi);
    // The main window's DPI: GetDpiForWindow where the system has it, else the screen's.
    UINT ReadWindowDpi() const;
    // WM_DPICHANGED: the new DPI's toolbar in the window's suggested place.
    LRESULT OnDpiChanged(WPARAM wParam, const RECT* pSuggested);

    // The open sequence that OnFileOpen and OnFilterOpen share: close, ask with dialog, build
    // and render a graph, fit the window, read the length, register in the running object
    // table. addFilters, when given, adds filters of the caller's to the new graph (after
    // the Sample Grabber, before rendering); its failures are its own to report.
    using AddFiltersFn = void (*)(IGraphBuilder* pGB);
    HRESULT OpenMediaGraph(MediaOpenDialog& dialog, AddFiltersFn addFilters);

    // Still capture, URL playback, filtered playback.
    void OnScreenShot();
    // Writes the next screenshot file from an info header and cbPixels bytes of frame.
    void SaveBitmapFile(const BITMAPINFOHEADER& bih, const BYTE* pPixels, size_t cbPixels);
    void OnCaptureOpen();
    HRESULT OnCaptureOpen2();
    HRESULT OnUrlOpen();
    // The n-th pin (from 0) of pFilter whose direction is direction, into *ppPin.
    HRESULT FindNthPin(IBaseFilter* pFilter, PIN_DIRECTION direction, int n, IPin** ppPin);
    HRESULT OnFilterOpen();

    // State, in the documented declaration order. Public: the handlers of every subsystem
    // and the tests read it directly. Names and paths are wide, so that any name the file
    // system holds can be opened and shown.
    wchar_t m_szClassName[50];
    wchar_t m_szTitle[50];
    HINSTANCE m_hInstance;
    HWND m_hWnd;
    HWND m_hToolbar;
    int m_nMinute;
    int m_nHour;
    int m_nSecond;
    int m_nCaptureCount;
    HWND m_hLengthLabel;
    HWND m_hTimeLabel;
    HWND m_hTitleLabel;
    HWND m_hSeekBar;
    LONGLONG m_llSeekPos;
    LONGLONG m_llDuration;
    bool m_bClockRunning;
    bool m_bPaused;
    bool m_bStopped;
    wchar_t m_szFileName[MAX_PATH];
    wchar_t m_szFileTitle[MAX_PATH];
    DWORD m_dwGraphRegister;
    bool m_bFullScreen;
    long m_lOrgStyle;
    long m_lOrgStyleEx;
    // The video window while it is full screen, kept to take its topmost place away again:
    // IVideoWindow has no getter for its window handle.
    HWND m_hFullScreenVideo = nullptr;
    // The open graph was built around the still-picture source (graph/PictureRouting.h).
    bool m_bStillPicture = false;
    // The graph's stream has ended (EC_COMPLETE) since the last transport or seek command:
    // nothing more is on its way to the video window.
    bool m_bStreamEnded = false;
    float m_fAudioLevel;
    // Balance steps keep their own level, so volume and balance do not move each other.
    float m_fBalanceLevel = 0.5f;
    Microsoft::WRL::ComPtr<IGraphBuilder> m_pGB;
    Microsoft::WRL::ComPtr<IBaseFilter> m_pSG;
    // The audio renderer that every graph shares (graph/SharedAudioRenderer.h); kept from the
    // first graph on, in no graph between two. Released at exit, before COM.
    Microsoft::WRL::ComPtr<IBaseFilter> m_pAudioRenderer;
    // The format it last played (KeepSharedAudioRendererToItsFormat).
    std::vector<BYTE> m_audioRendererFormat;
    // The DPI the toolbar is laid out for, the labels' font at it and the toolbar's image
    // list (the toolbar does not free a list it is given). Both outlive the window.
    UINT m_nDpi = 96;
    FontHandle m_hLabelFont;
    ImageListHandle m_hToolbarImages;
};

// The main window's class procedure; routes to CPlayerApp::Current().
LRESULT CALLBACK WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
