// Stands in for the open-file dialog (SetOpenFileNameFn) while in scope: records what each
// showing was given and answers with a scripted file or a cancel. The dialog is the wide one;
// texts are given and recorded in UTF-8.
//
//   ScriptedDialog dialog;
//   dialog.Choose("Z:\\media\\clip.avi");   // every showing picks this path (the default
//                                          // is a cancel)
//   app.OnFileOpen();
//   EXPECT_EQ(dialog.Shown().at(0).title, "Open Media File...");
#pragma once

#include <windows.h>
#include <commdlg.h>

#include <string>
#include <vector>

#include "graph/OpenDialog.h"

class ScriptedDialog {
public:
    // One showing, with the strings copied out of the description it was given.
    struct Showing {
        HWND owner;
        std::vector<std::string> filters;  // description, pattern, description, pattern, ...
        bool customFilter;
        DWORD filterIndex;
        wchar_t* file;  // the caller's buffers
        DWORD fileSize;
        std::string initialFile;  // what the file buffer held on entry
        wchar_t* fileTitle;
        DWORD fileTitleSize;
        bool hasInitialDir;
        std::string initialDir;
        std::string title;
        DWORD flags;
        std::string defaultExt;
    };

    ScriptedDialog();   // installs itself
    ~ScriptedDialog();  // restores the previous dialog function
    ScriptedDialog(const ScriptedDialog&) = delete;
    ScriptedDialog& operator=(const ScriptedDialog&) = delete;

    // Later showings pick path, UTF-8 (its title is the part after the last backslash).
    void Choose(const std::string& path);
    // Later showings are cancelled.
    void Cancel();

    const std::vector<Showing>& Shown() const { return m_shown; }

private:
    static BOOL WINAPI Show(OPENFILENAMEW* pOfn);

    std::wstring m_path;
    bool m_cancel = true;
    std::vector<Showing> m_shown;
    ScriptedDialog* m_previousDialog;
    OpenFileNameFn m_previousFn;
};
