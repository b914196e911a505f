// The open-file dialog of the open commands. Each command keeps one description for the
// whole run, with a first-use flag of its own: only its first showing starts in the pictures
// folder; later ones leave the folder to the dialog.
#pragma once

#include <windows.h>
#include <commdlg.h>

class MediaOpenDialog {
public:
    // Shows "Open Media File..." owned by hOwner over the shared file buffers; szFileName is
    // also the initial file name. The dialog is the wide one: the name comes back as the file
    // system holds it, whatever the system's code page. False when the user cancels or the
    // dialog fails.
    bool Show(HWND hOwner, wchar_t (&szFileName)[MAX_PATH], wchar_t (&szFileTitle)[MAX_PATH]);
    bool Used() const { return m_bUsed; }

private:
    bool m_bUsed = false;
};

// The function that shows the dialog: GetOpenFileNameW unless a test has redirected it.
// nullptr restores GetOpenFileNameW. Returns the previous one.
using OpenFileNameFn = BOOL(WINAPI*)(OPENFILENAMEW* pOfn);
OpenFileNameFn SetOpenFileNameFn(OpenFileNameFn fn);
