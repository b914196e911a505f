// Steps shared by the video window's layout (OnSize) and full-screen operations.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

// Reports "FAILED(hr=0x%x) in <pszCall>\n" when hr failed; returns hr either way.
HRESULT Reported(HRESULT hr, const char* pszCall);

// S_OK with pVW set, S_OK with pVW empty when the graph offers none, or the failed query's
// code (reported).
HRESULT QueryVideoWindow(IGraphBuilder* pGB, Microsoft::WRL::ComPtr<IVideoWindow>& pVW);

// Reads nToolbarHeight (bottom - top of the toolbar's window rectangle) and rect (the main
// window's client rectangle) afresh. A failed call is reported and its error returned.
HRESULT ReadVideoArea(HWND hWnd, HWND hToolbar, LONG& nToolbarHeight, RECT& rect);

// The calling thread's last error as a result code; E_FAIL when the call set none.
HRESULT LastErrorResult();

// For a failed window-system call: reports "ERROR: <pszCall> failed (Error %ld)\n" with the
// last error, read before the report can change it, and returns it as LastErrorResult does.
HRESULT ReportWindowError(const char* pszCall);
