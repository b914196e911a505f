/*
 * Puts Show in place of the open-file function and routes each call to the innermost dialog
 * through g_current, since a plain function pointer carries no object. Choose and Cancel only set
 * the answer; Show records the request first and then fills the caller's buffers. Nested dialogs
 * must end in reverse order, as each restores both the dialog and the function it found.
 */
#include "tests/win/support/ScriptedDialog.h"

#include <cstring>

namespace {

ScriptedDialog* g_current = nullptr;  // the innermost installed dialog

std::vector<std::string> SplitDoubleNullList(const char* list) {
    std::vector<std::string> parts;
    if (!list)
        return parts;
    // Steps over one string and its terminator at a time; an empty string ends the list. "AVI",
    // "*.avi" and a final empty string give two parts.
    for (const char* p = list; *p; p += std::strlen(p) + 1)
        parts.emplace_back(p);
    return parts;
}

// Copies text into a caller's buffer of size characters; false when it does not fit.
bool CopyInto(char* buffer, DWORD size, const std::string& text) {
    // The terminator needs room too: an 8-character text fits a size of 9 but not 8.
    if (!buffer || text.size() + 1 > size)
        return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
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
    m_path = path;
    m_cancel = false;
}

void ScriptedDialog::Cancel() { m_cancel = true; }

BOOL WINAPI ScriptedDialog::Show(OPENFILENAMEA* pOfn) {
    ScriptedDialog& self = *g_current;
    Showing s{};
    s.owner = pOfn->hwndOwner;
    s.filters = SplitDoubleNullList(pOfn->lpstrFilter);
    s.customFilter = pOfn->lpstrCustomFilter != nullptr;
    s.filterIndex = pOfn->nFilterIndex;
    s.file = pOfn->lpstrFile;
    s.fileSize = pOfn->nMaxFile;
    s.initialFile = pOfn->lpstrFile ? pOfn->lpstrFile : "";
    s.fileTitle = pOfn->lpstrFileTitle;
    s.fileTitleSize = pOfn->nMaxFileTitle;
    s.hasInitialDir = pOfn->lpstrInitialDir != nullptr;
    s.initialDir = pOfn->lpstrInitialDir ? pOfn->lpstrInitialDir : "";
    s.title = pOfn->lpstrTitle ? pOfn->lpstrTitle : "";
    s.flags = pOfn->Flags;
    s.defaultExt = pOfn->lpstrDefExt ? pOfn->lpstrDefExt : "";
    // Recorded before any answer, so cancelled showings and those whose buffers are too small
    // count too.
    self.m_shown.push_back(s);
    if (self.m_cancel)
        return FALSE;
    // "Z:\media\clip.avi" gives the title "clip.avi"; a path without a backslash is its own title.
    const size_t slash = self.m_path.find_last_of('\\');
    const std::string title =
        slash == std::string::npos ? self.m_path : self.m_path.substr(slash + 1);
    if (!CopyInto(pOfn->lpstrFile, pOfn->nMaxFile, self.m_path))
        return FALSE;
    // A null title buffer is skipped. The path is already written here, so a title that does not
    // fit returns FALSE with lpstrFile changed.
    if (pOfn->lpstrFileTitle && !CopyInto(pOfn->lpstrFileTitle, pOfn->nMaxFileTitle, title))
        return FALSE;
    return TRUE;
}
