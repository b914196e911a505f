// The real URL dialog (the player's resource 108 and procedure) over the real registry of the
// test prefix: each history case is written under the graph editor's key, the dialog is run
// and looked at from a second thread (list, edit text and selection), ended with a button, a
// key or the close box, and the key is compared before and after. Whatever the key held
// before the test is put back afterwards. Texts are compared in UTF-8; the dialog is read
// through the wide calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "res/resource.h"
#include "tests/win/support/Utf8.h"
#include "url/RenderURLDlg.h"

namespace {

struct Value {
    std::string name;
    DWORD type;
    std::string data;   // the value's bytes
    bool ansi = false;  // written through the ANSI call, as the graph editor does
    bool operator==(const Value& o) const {
        return name == o.name && type == o.type && data == o.data;
    }
};

// Every value of the history key, or nullopt-like empty + false when there is no key.
struct KeyState {
    bool exists = false;
    std::vector<Value> values;
    bool operator==(const KeyState& o) const { return exists == o.exists && values == o.values; }
};

// Read through the wide calls, which give every value's bytes as they are kept.
KeyState ReadKey() {
    KeyState state;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kUrlHistoryKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return state;
    state.exists = true;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLength = 256;
        DWORD type = 0;
        std::string data(65536, '\0');
        DWORD size = static_cast<DWORD>(data.size());
        if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type,
                          reinterpret_cast<BYTE*>(&data[0]), &size) != ERROR_SUCCESS)
            break;
        data.resize(size);
        state.values.push_back({Utf8Of(name), type, data});
    }
    RegCloseKey(key);
    return state;
}

void WriteKey(const KeyState& state) {
    RegDeleteTreeA(HKEY_CURRENT_USER, kUrlHistoryKey);
    if (!state.exists)
        return;
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kUrlHistoryKey, 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    for (const Value& v : state.values) {
        const auto* data = reinterpret_cast<const BYTE*>(v.data.data());
        const auto size = static_cast<DWORD>(v.data.size());
        ASSERT_EQ(ERROR_SUCCESS,
                  v.ansi ? RegSetValueExA(key, v.name.c_str(), 0, v.type, data, size)
                         : RegSetValueExW(key, WideOf(v.name).c_str(), 0, v.type, data, size));
    }
    RegCloseKey(key);
}

// Keeps the key as the test found it.
class HistoryKeyScope {
public:
    HistoryKeyScope() : m_saved(ReadKey()) {}
    ~HistoryKeyScope() { WriteKey(m_saved); }
    HistoryKeyScope(const HistoryKeyScope&) = delete;
    HistoryKeyScope& operator=(const HistoryKeyScope&) = delete;

private:
    KeyState m_saved;
};

// A string value as the graph editor stores it: ANSI text through the ANSI call.
Value Sz(const std::string& name, const std::string& text) {
    return {name, REG_SZ, text + '\0', true};
}

// Bytes of UTF-16 text (UTF-8 given), with no terminator.
std::string Utf16Bytes(const std::string& utf8) {
    const std::wstring wide = WideOf(utf8);
    return std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t));
}

// A string value as a Unicode writer stores it, through the wide call.
Value WideSz(const std::string& name, const std::string& utf8) {
    return {name, REG_SZ, Utf16Bytes(utf8) + std::string(2, '\0')};
}

// What an ANSI text reads as in the system's code page, in UTF-8.
std::string FromAnsi(const std::string& ansi) {
    wchar_t wide[64] = {};
    MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, wide, 64);
    return Utf8Of(wide);
}

// What the dialog showed, read while it was open.
struct Seen {
    std::vector<std::string> list;
    int selected = -2;
    std::string edit;
    DWORD selStart = 1, selEnd = 0;
};

std::string WindowText(HWND hWnd) {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hWnd)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(hWnd, &text[0], static_cast<int>(text.size()))));
    return Utf8Of(text);
}

// The URL dialog of this process, once it shows.
HWND WaitForDialog() {
    for (int i = 0; i < 1000; ++i) {
        HWND hDlg = FindWindowA("#32770", "Dialog");
        DWORD pid = 0;
        if (hDlg && IsWindowVisible(hDlg) && GetWindowThreadProcessId(hDlg, &pid) &&
            pid == GetCurrentProcessId())
            return hDlg;
        Sleep(10);
    }
    return nullptr;
}

Seen Look(HWND hDlg) {
    Seen seen;
    HWND combo = GetDlgItem(hDlg, IDC_URL_COMBO);
    const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        std::wstring item(static_cast<size_t>(SendMessageW(combo, CB_GETLBTEXTLEN, i, 0)) + 1,
                          L'\0');
        const LRESULT n = SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(&item[0]));
        item.resize(n > 0 ? static_cast<size_t>(n) : 0);
        seen.list.push_back(Utf8Of(item));
    }
    seen.selected = static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0));
    seen.edit = WindowText(combo);
    SendMessageA(combo, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&seen.selStart),
                 reinterpret_cast<LPARAM>(&seen.selEnd));
    return seen;
}

// How the dialog is ended, after an optional text is typed into its field.
enum class End { OkButton, EnterKey, CancelButton, EscapeKey, CloseBox };

void Finish(HWND hDlg, End end) {
    HWND combo = GetDlgItem(hDlg, IDC_URL_COMBO);
    switch (end) {
    case End::OkButton:
        SendMessageA(GetDlgItem(hDlg, IDOK), BM_CLICK, 0, 0);
        break;
    case End::CancelButton:
        SendMessageA(GetDlgItem(hDlg, IDCANCEL), BM_CLICK, 0, 0);
        break;
    // Keys go through the dialog's own message loop, as typed ones do.
    case End::EnterKey:
    case End::EscapeKey: {
        HWND edit = FindWindowExA(combo, nullptr, "Edit", nullptr);
        const WPARAM key = end == End::EnterKey ? VK_RETURN : VK_ESCAPE;
        PostMessageA(edit ? edit : combo, WM_KEYDOWN, key, 1);
        PostMessageA(edit ? edit : combo, WM_KEYUP, key, 0xC0000001);
        break;
    }
    case End::CloseBox:
        PostMessageA(hDlg, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    }
}

struct DialogRun {
    INT_PTR result;
    Seen seen;
};

// Runs the dialog over buffer on this thread while a second thread looks at it, types
// `typed` (unless null) and ends it.
DialogRun RunDialog(wchar_t* buffer, int capacity, End end, const char* typed = nullptr) {
    DialogRun run{};
    std::thread driver([&] {
        HWND hDlg = WaitForDialog();
        if (!hDlg)
            return;
        run.seen = Look(hDlg);
        if (typed)
            SetWindowTextW(GetDlgItem(hDlg, IDC_URL_COMBO), WideOf(typed).c_str());
        Finish(hDlg, end);
    });
    run.result = ShowRenderURLDlg(GetModuleHandleA(nullptr), nullptr, buffer, capacity);
    driver.join();
    return run;
}

std::vector<Value> Urls(int from, int to, const std::string& prefix = "http://host/") {
    std::vector<Value> values;
    for (int i = from; i <= to; ++i)
        values.push_back(Sz("URL" + std::to_string(i), prefix + std::to_string(i)));
    return values;
}

// Each case one showing: the history it reads, and how it is ended. Ending it with OK hands
// back the field's text cut to the capacity; every other end leaves the buffer as it was.
TEST(RenderURLDlg, ShowsTheHistoryAsTheRegistryHoldsItAndNeverWritesIt) {
    HistoryKeyScope keep;
    const std::string longUrl = "http://example.org/" + std::string(2000, 'l');
    const std::string full(32768, 'f');  // fills the whole read buffer, no terminator
    // Its bytes read as 16384 UTF-16 units U+6666, of which the last is the terminator's.
    std::string fullText;
    for (int i = 0; i < 16383; ++i)
        fullText += u8"晦";
    const std::string typed(300, 't');
    // 300 characters, none of which an ANSI code page holds with the others.
    std::string typedWide;
    for (int i = 0; i < 100; ++i)
        typedWide += u8"ж한🎬";
    const std::wstring typedCut = WideOf(typedWide).substr(0, MAX_PATH - 1);
    const struct {
        const char* what;
        KeyState key;
        std::vector<std::string> list;
        End end;
        const char* type;  // typed into the field before the end, unless null
        INT_PTR result;
        std::string buffer;  // afterwards
    } cases[] = {
        {"no key, OK with nothing typed", {false, {}}, {}, End::OkButton, nullptr, IDOK, ""},
        {"URL0 to URL5, OK",
         {true, Urls(0, 5)},
         {"http://host/0", "http://host/1", "http://host/2", "http://host/3", "http://host/4",
          "http://host/5"},
         End::OkButton,
         nullptr,
         IDOK,
         "http://host/5"},
        {"URL0 to URL7, a long text typed and Enter",
         {true, Urls(0, 7)},
         {"http://host/0", "http://host/1", "http://host/2", "http://host/3", "http://host/4",
          "http://host/5"},
         End::EnterKey,
         typed.c_str(),
         IDOK,
         typed.substr(0, MAX_PATH - 1)},
        {"URL1 and URL2 without URL0, Cancel",
         {true, Urls(1, 2)},
         {},
         End::CancelButton,
         typed.c_str(),
         IDCANCEL,
         "old"},
        {"URL0 and URL2 without URL1, Escape",
         {true, {Sz("URL0", "a"), Sz("URL2", "c")}},
         {"a"},
         End::EscapeKey,
         typed.c_str(),
         IDCANCEL,
         "old"},
        {"a short URL0, then a long URL1, the close box",
         {true, {Sz("URL0", "s"), Sz("URL1", longUrl)}},
         {"s", longUrl},
         End::CloseBox,
         nullptr,
         IDCANCEL,
         "old"},
        {"an unterminated binary value, and values of other types, OK",
         {true,
          {{"URL0", REG_BINARY, Utf16Bytes("Z:\\media\\clip.avi")},
           {"URL1", REG_DWORD, std::string("A\0\0\0", 4)},
           {"URL2", REG_BINARY, "odd"},  // an odd last byte is no character
           {"URL3", REG_BINARY, full}}},
         {"Z:\\media\\clip.avi", "A", u8"摯", fullText},
         End::OkButton,
         "",
         IDOK,
         ""},
        // The graph editor's ANSI strings read as the same text; a Unicode writer's keeps
        // every character; and what is typed comes back wide, cut to the capacity.
        {"strings of any letters, from either writer; such a text typed and Enter",
         {true,
          {Sz("URL0", "caf\xe9 \xe0 la carte"), WideSz("URL1", u8"Z:\\видео\\테스트 视频 🎬.avi"),
           WideSz("URL2", u8"http://視頻.test/клип.mpg")}},
         {FromAnsi("caf\xe9 \xe0 la carte"), u8"Z:\\видео\\테스트 视频 🎬.avi",
          u8"http://視頻.test/клип.mpg"},
         End::EnterKey,
         typedWide.c_str(),
         IDOK,
         Utf8Of(typedCut)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteKey(c.key);
        const KeyState before = ReadKey();
        // Room past the capacity, to see that nothing is written there.
        wchar_t buffer[MAX_PATH + 40];
        std::fill(std::begin(buffer), std::end(buffer), L'x');
        lstrcpyW(buffer, L"old");
        const DialogRun run = RunDialog(buffer, MAX_PATH, c.end, c.type);
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(Utf8Of(buffer), c.buffer);
        EXPECT_EQ(buffer[MAX_PATH], L'x') << "written past the capacity";
        EXPECT_EQ(run.seen.list, c.list);
        const std::string last = c.list.empty() ? "" : c.list.back();
        EXPECT_EQ(run.seen.selected, static_cast<int>(c.list.size()) - 1);
        EXPECT_EQ(run.seen.edit, last);
        EXPECT_EQ(run.seen.selStart, 0u);
        EXPECT_EQ(run.seen.selEnd, WideOf(last).size()) << "the whole text is selected";
        EXPECT_TRUE(ReadKey() == before) << "the history key changed";
    }
}

// A window on the dialog's thread that opens a second URL dialog when told: the way a
// command posted to the main window would arrive during the first one.
LRESULT CALLBACK Reenter(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_APP) {
        wchar_t other[16] = L"second";
        *reinterpret_cast<INT_PTR*>(lParam) =
            ShowRenderURLDlg(GetModuleHandleA(nullptr), nullptr, other, 16);
        return 0;
    }
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

TEST(RenderURLDlg, ASecondDialogIsRefusedWhileOneIsOpen) {
    HistoryKeyScope keep;
    WNDCLASSA wc{};
    wc.lpfnWndProc = Reenter;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "UrlDialogReentry";
    RegisterClassA(&wc);
    HWND helper = CreateWindowA("UrlDialogReentry", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                wc.hInstance, nullptr);
    ASSERT_NE(helper, nullptr);
    INT_PTR nested = 0;
    wchar_t buffer[MAX_PATH] = L"old";
    std::thread driver([&] {
        HWND hDlg = WaitForDialog();
        if (!hDlg)
            return;
        SendMessageA(helper, WM_APP, 0, reinterpret_cast<LPARAM>(&nested));
        SendMessageA(GetDlgItem(hDlg, IDCANCEL), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(ShowRenderURLDlg(GetModuleHandleA(nullptr), nullptr, buffer, MAX_PATH), IDCANCEL);
    driver.join();
    EXPECT_EQ(nested, -1);
    EXPECT_STREQ(buffer, L"old");
    DestroyWindow(helper);
    EXPECT_EQ(ShowRenderURLDlg(GetModuleHandleA(nullptr), nullptr, nullptr, MAX_PATH), -1);
    EXPECT_EQ(ShowRenderURLDlg(GetModuleHandleA(nullptr), nullptr, buffer, 0), -1);
}

}  // namespace
