#include "graph/OpenDialog.h"

#include "app/Settings.h"

namespace {

OpenFileNameFn g_openFileNameFn = nullptr;

// Pairs of description and pattern, each ended by a null; the literal's own null ends the list.
const char kFilters[] =
    "Video Files (AVI,ASF,MPEG,Indeo,QuickTime)\0"
    "*.avi;*.asf;*.wmv;*.mpg;*.mpe*;*.mp1*;*.mp2*;*.mpv*;*.ivf;*.qt\0"
    "Image files (BMP,JPG,GIF)\0"
    "*.bmp;*.jpg;*.gif\0"
    "All Files (*.*)\0"
    "*.*;\0";

}  // namespace

OpenFileNameFn SetOpenFileNameFn(OpenFileNameFn fn) {
    const OpenFileNameFn previous = g_openFileNameFn;
    g_openFileNameFn = fn;
    return previous;
}

bool MediaOpenDialog::Show(HWND hOwner, char (&szFileName)[MAX_PATH],
                           char (&szFileTitle)[MAX_PATH]) {
    OPENFILENAMEA ofn{};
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
    ofn.lpstrTitle = "Open Media File...";
    ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    ofn.lpstrDefExt = "*";
    // Spent by the first showing, whether or not the user then picks a file.
    m_bUsed = true;
    const OpenFileNameFn fn = g_openFileNameFn ? g_openFileNameFn : &GetOpenFileNameA;
    return fn(&ofn) != FALSE;
}
