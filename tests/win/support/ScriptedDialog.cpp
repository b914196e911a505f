/*
 * Replaces the open-file function with Show, which logs the request and then answers from the
 * scripted path or cancel. Show is static, so it finds its object through g_current. Each object
 * saves the previous dialog and function and puts them back when destroyed, so nested ones must
 * end in reverse order of creation.
 */
#include "tests/win/support/ScriptedDialog.h"

#include <cwchar>

#include "tests/win/support/Utf8.h"

namespace {

ScriptedDialog* g_current = nullptr;  // the innermost installed dialog

std::vector<std::string> SplitDoubleNullList(const wchar_t* list) {
    std::vector<std::string> parts;
    if (!list)
        return parts;
    // Each step skips one string and its terminator, and an empty string ends the list:
    // "A\0*.a\0\0" gives "A" and "*.a".
    for (const wchar_t* p = list; *p; p += std::wcslen(p) + 1)
        parts.push_back(Utf8Of(p));
    return parts;
}

std::string TextOf(const wchar_t* text) { return text ? Utf8Of(text) : std::string(); }

// Copies text into a caller's buffer of size characters; false when it does not fit.
bool CopyInto(wchar_t* buffer, DWORD size, const std::wstring& text) {
    // The terminator needs room too: "abc" fits a size of 4 but not 3.
    if (!buffer || text.size() + 1 > size)
        return false;
    std::wmemcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

ScriptedDialog::ScriptedDialog()
    : m_previousDialog(g_current), m_previousFn(SetOpenFileNameFn(&ScriptedDialog::Show)) {
    g_current = this;
}

ScriptedDialog::~ScriptedDialog() {
    g_current = m_previousDialog;
    SetOpenFileNameFn(m_previousFn);
}

void ScriptedDialog::Choose(const std::string& path) {
    m_path = WideOf(path);
    m_cancel = false;
}

void ScriptedDialog::Cancel() { m_cancel = true; }

BOOL WINAPI ScriptedDialog::Show(OPENFILENAMEW* pOfn) {
    ScriptedDialog& self = *g_current;
    Showing s{};
    s.owner = pOfn->hwndOwner;
    s.filters = SplitDoubleNullList(pOfn->lpstrFilter);
    s.customFilter = pOfn->lpstrCustomFilter != nullptr;
    s.filterIndex = pOfn->nFilterIndex;
    s.file = pOfn->lpstrFile;
    s.fileSize = pOfn->nMaxFile;
    s.initialFile = TextOf(pOfn->lpstrFile);
    s.fileTitle = pOfn->lpstrFileTitle;
    s.fileTitleSize = pOfn->nMaxFileTitle;
    s.hasInitialDir = pOfn->lpstrInitialDir != nullptr;
    s.initialDir = TextOf(pOfn->lpstrInitialDir);
    s.title = TextOf(pOfn->lpstrTitle);
    s.flags = pOfn->Flags;
    s.defaultExt = TextOf(pOfn->lpstrDefExt);
    // Recorded before the outcome is decided, so cancelled and failed showings are counted too.
    self.m_shown.push_back(s);
    if (self.m_cancel)
        return FALSE;
    // "Z:\media\clip.avi" gives the title "clip.avi"; a path without a backslash is its own title.
    const size_t slash = self.m_path.find_last_of(L'\\');
    const std::wstring title =
        slash == std::wstring::npos ? self.m_path : self.m_path.substr(slash + 1);
    if (!CopyInto(pOfn->lpstrFile, pOfn->nMaxFile, self.m_path))
        return FALSE;
    // The title buffer is optional, but one that is too small fails the showing after the path has
    // already been written.
    if (pOfn->lpstrFileTitle && !CopyInto(pOfn->lpstrFileTitle, pOfn->nMaxFileTitle, title))
        return FALSE;
    return TRUE;
}
