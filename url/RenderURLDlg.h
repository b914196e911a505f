// The URL dialog (resource 108): a drop-down list of the graph editor's URL history, read
// from the registry and never written, over an edit field for typing a URL.
#pragma once

#include <windows.h>

// The history key under HKEY_CURRENT_USER.
extern const char kUrlHistoryKey[];

// Runs the dialog modally. 1 (OK): pszBuffer holds the edit text, wide as typed, cut to
// nCapacity - 1 characters and terminated; 2 (Cancel, Escape, close box): pszBuffer is
// untouched; -1 when the dialog cannot be created, the buffer is null or empty, or a URL
// dialog is open already.
INT_PTR ShowRenderURLDlg(HINSTANCE hInstance, HWND hOwner, wchar_t* pszBuffer, int nCapacity);

INT_PTR CALLBACK RenderURLDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

// The function that shows the URL dialog: ShowRenderURLDlg unless a test has redirected it.
// nullptr restores ShowRenderURLDlg. Returns the previous one.
using UrlDialogFn = INT_PTR (*)(HINSTANCE hInstance, HWND hOwner, wchar_t* pszBuffer,
                                int nCapacity);
UrlDialogFn SetUrlDialogFn(UrlDialogFn fn);
INT_PTR ShowUrlDialog(HINSTANCE hInstance, HWND hOwner, wchar_t* pszBuffer, int nCapacity);
