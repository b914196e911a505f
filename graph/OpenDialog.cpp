#include "graph/OpenDialog.h"

#include "app/Settings.h"

namespace {

OpenFileNameFn g_openFileNameFn = nullptr;

// Pairs of description and pattern, each ended by a null; the literal's own null ends the list.
const wchar_t kFilters[] =
    L"Video Files (AVI,ASF,MPEG,Indeo,QuickTime)\0"
    L"*.avi;*.asf;*.wmv;*.mpg;*.mpe*;*.mp1*;*.mp2*;*.mpv*;*.ivf;*.qt\0"
    L"Image files (BMP,JPG,GIF)\0"
    L"*.bmp;*.jpg;*.gif\0"
    L"All Files (*.*)\0"
    L"*.*;\0";

}  // namespace

OpenFileNameFn SetOpenFileNameFn(OpenFileNameFn fn) {
    const OpenFileNameFn previous = g_openFileNameFn;
    g_openFileNameFn = fn;
    return previous;
}

bool MediaOpenDialog::Show(HWND hOwner, wchar_t (&szFileName)[MAX_PATH],
                           wchar_t (&szFileTitle)[MAX_PATH]) {
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = hOwner;
    ofn.lpstrFilter = kFilters;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = szFileName;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrFileTitle = szFileTitle;
    ofn.nMaxFileTitle = MAX_PATH;
    // Later showings leave the folder to the dialog, which remembers the last one used.
    if (!m_bUsed)
        ofn.lpstrInitialDir = GetPictureFolder();
    ofn.lpstrTitle = L"Open Media File...";
    ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    ofn.lpstrDefExt = L"*";
    // Spent by the first showing, whether or not the user then picks a file.
    m_bUsed = true;
    const OpenFileNameFn fn = g_openFileNameFn ? g_openFileNameFn : &GetOpenFileNameW;
    if (fn(&ofn) == FALSE)
        return false;
    // The names go on to calls that read up to a terminator: one is always inside the buffers.
    szFileName[MAX_PATH - 1] = L'\0';
    szFileTitle[MAX_PATH - 1] = L'\0';
    return true;
}
