// The URL dialog. Runs modally on the user-interface thread; the caller's buffer and capacity
// are kept for the dialog procedure in two module variables from the start of the dialog to
// its end, so only one URL dialog may be open at a time (a second one is refused).
#include "url/RenderURLDlg.h"

#include <string>
#include <utility>
#include <vector>

#include "app/Auxiliary.h"
#include "res/resource.h"
#include "url/UrlHistory.h"

const char kUrlHistoryKey[] = "Software\\Microsoft\\ActiveMovie\\GraphEdit\\URLPersistList";

namespace {

wchar_t* s_pszBuffer = nullptr;
int s_nCapacity = 0;
bool s_bOpen = false;
UrlDialogFn s_dialogFn = nullptr;

// The history key, opened for reading values only.
class HistoryKey : public UrlHistoryStore {
public:
    HistoryKey() {
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kUrlHistoryKey, 0, KEY_QUERY_VALUE, &m_hKey) !=
            ERROR_SUCCESS)
            m_hKey = nullptr;
    }
    ~HistoryKey() override {
        if (m_hKey)
            RegCloseKey(m_hKey);
    }
    HistoryKey(const HistoryKey&) = delete;
    HistoryKey& operator=(const HistoryKey&) = delete;

    bool IsOpen() const { return m_hKey != nullptr; }

    // Whatever the value's type; a value larger than the buffer does not read. The wide call
    // gives a string's true text, where the ANSI one would turn the characters that the code
    // page lacks into '?'.
    bool ReadValue(const char* name, char* buffer, size_t capacity, size_t* bytesRead) override {
        wchar_t wideName[8] = {};  // "URL0" ... "URL5": ASCII
        for (size_t i = 0; name[i] && i + 1 < ARRAYSIZE(wideName); ++i)
            wideName[i] = static_cast<wchar_t>(static_cast<unsigned char>(name[i]));
        DWORD size = static_cast<DWORD>(capacity);
        if (RegQueryValueExW(m_hKey, wideName, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer),
                             &size) != ERROR_SUCCESS)
            return false;
        *bytesRead = size;
        return true;
    }

private:
    HKEY m_hKey = nullptr;
};

// Fills the list from the history and selects its last entry, whose text then fills the
// edit field, wholly selected. A missing key leaves both empty.
void FillHistory(HWND hDlg) {
    HWND hCombo = GetDlgItem(hDlg, IDC_URL_COMBO);
    if (!hCombo) {
        DebugMsg("ERROR: GetDlgItem() failed (Error %ld)\n", GetLastError());
        return;
    }
    std::vector<std::u16string> entries;
    {
        HistoryKey key;
        if (key.IsOpen())
            entries = ReadUrlHistory(key);
    }
    LRESULT count = 0;
    for (const std::u16string& entry : entries) {
        const std::wstring text(entry.begin(), entry.end());
        const LRESULT index =
            SendMessageW(hCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        if (index == CB_ERR || index == CB_ERRSPACE) {
            DebugMsg("ERROR: SendMessage(CB_ADDSTRING) failed (Error %ld)\n", GetLastError());
            break;
        }
        ++count;
    }
    SendMessageA(hCombo, CB_SETCURSEL, static_cast<WPARAM>(count - 1), 0);
    SendMessageA(hCombo, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
}

void End(HWND hDlg, INT_PTR result) {
    if (!EndDialog(hDlg, result))
        DebugMsg("ERROR: EndDialog() failed (Error %ld)\n", GetLastError());
}

}  // namespace

INT_PTR CALLBACK RenderURLDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM) {
    switch (uMsg) {
    case WM_INITDIALOG:
        FillHistory(hDlg);
        return TRUE;  // the dialog manager sets the initial focus
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            // Cut to the capacity and terminated; an empty field gives an empty text.
            if (s_pszBuffer) {
                s_pszBuffer[0] = L'\0';
                GetDlgItemTextW(hDlg, IDC_URL_COMBO, s_pszBuffer, s_nCapacity);
            }
            End(hDlg, IDOK);
            return TRUE;
        case IDCANCEL:
            End(hDlg, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

INT_PTR ShowRenderURLDlg(HINSTANCE hInstance, HWND hOwner, wchar_t* pszBuffer, int nCapacity) {
    if (!pszBuffer || nCapacity < 1) {
        DebugMsg("ShowRenderURLDlg: no buffer for the URL\n");
        return -1;
    }
    if (s_bOpen) {
        DebugMsg("ShowRenderURLDlg: a URL dialog is open already\n");
        return -1;
    }
    s_bOpen = true;
    s_pszBuffer = pszBuffer;
    s_nCapacity = nCapacity;
    // A Unicode dialog, so that its field and list hold any text as it is.
    const INT_PTR result =
        DialogBoxParamW(hInstance, MAKEINTRESOURCEW(IDD_RENDERURL), hOwner, RenderURLDlgProc, 0);
    if (result == -1)
        DebugMsg("ERROR: DialogBoxParam() failed (Error %ld)\n", GetLastError());
    s_pszBuffer = nullptr;
    s_nCapacity = 0;
    s_bOpen = false;
    return result;
}

UrlDialogFn SetUrlDialogFn(UrlDialogFn fn) { return std::exchange(s_dialogFn, fn); }

INT_PTR ShowUrlDialog(HINSTANCE hInstance, HWND hOwner, wchar_t* pszBuffer, int nCapacity) {
    return (s_dialogFn ? s_dialogFn : ShowRenderURLDlg)(hInstance, hOwner, pszBuffer, nCapacity);
}
