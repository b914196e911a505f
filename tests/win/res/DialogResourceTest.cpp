// The URL dialog and the capture browser: their templates read from the program file, field
// by field, and the dialogs created from them, to see that the Korean texts reach the
// controls whole whatever the code page.
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/win/res/Handles.h"
#include "tests/win/res/PlayerModule.h"

namespace {

// Get copies these eight bytes straight from the resource, so the members must stay four 16-bit
// words in the template's own order, x, y, cx, cy, with nothing added. The values are dialog
// units, not pixels.
struct Rect {
    short x, y, cx, cy;
    bool operator==(const Rect& o) const {
        return x == o.x && y == o.y && cx == o.cx && cy == o.cy;
    }
};

// GoogleTest finds this by argument lookup when an EXPECT_EQ on two Rects fails; without it the
// message would show raw bytes.
void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.x << ", " << r.y << ") " << r.cx << " x " << r.cy;
}

// The member order serves the positional initialisers in kDialogs. It is not the order in the
// resource, which puts the extended style, style and rectangle before the id; Read does that
// mapping.
struct ControlTemplate {
    DWORD id;
    std::wstring className;
    std::wstring text;
    Rect units;
    DWORD style;
    DWORD exStyle;
};

struct DialogTemplate {
    DWORD style;
    DWORD exStyle;
    Rect units;
    std::wstring menu;
    std::wstring className;
    std::wstring caption;
    WORD pointSize;
    std::wstring typeface;
    std::vector<ControlTemplate> controls;
};

// Reads an extended dialog template (DLGTEMPLATEEX and its DLGITEMTEMPLATEEX items), every
// field checked against the resource's size.
class TemplateReader {
public:
    // The bytes are borrowed, not copied, so they must stay mapped while the reader is in use.
    TemplateReader(const BYTE* bytes, DWORD size) : m_bytes(bytes), m_size(size) {}

    // Walks the template once from front to back. The format has no offsets to jump by, so fields
    // nobody compares, such as the help ids, must still be read to reach the next one. The first
    // failure ends the walk with nullopt, and no half-filled template gets out.
    std::optional<DialogTemplate> Read() {
        DialogTemplate d{};
        WORD version = 0, signature = 0, count = 0;
        DWORD helpId = 0;
        // The older DLGTEMPLATE starts with its style instead, so these two words must be checked
        // before any other field is trusted to be where the extended layout puts it.
        if (!Get(version) || !Get(signature) || version != 1 || signature != 0xFFFF)
            return Fail("not an extended dialog template");
        if (!Get(helpId) || !Get(d.exStyle) || !Get(d.style) || !Get(count) || !Get(d.units))
            return Fail("truncated header");
        if (!NameOrOrdinal(d.menu) || !NameOrOrdinal(d.className) || !Text(d.caption))
            return Fail("truncated names");
        // The font fields are in the template just when the style asks for them; reading them
        // otherwise would take the first control's bytes for a font. Weight, italic and charset
        // are read to step over them and are not kept.
        if (d.style & (DS_SETFONT | DS_SHELLFONT)) {
            WORD weight = 0;
            BYTE italic = 0, charset = 0;
            if (!Get(d.pointSize) || !Get(weight) || !Get(italic) || !Get(charset) ||
                !Text(d.typeface))
                return Fail("truncated font");
        }
        for (WORD i = 0; i < count; ++i) {
            ControlTemplate c{};
            WORD extra = 0;
            // Names have any even length, so an item may end between boundaries: offset 70 becomes
            // 72, while 72 stays. It is done before an item rather than after it, as the last one
            // need not be padded.
            m_at = (m_at + 3) & ~size_t(3);  // items start on DWORD boundaries
            // The order of these calls is the layout of an item. The last word counts bytes of
            // creation data, which are skipped unread so that the next item is found.
            if (!Get(helpId) || !Get(c.exStyle) || !Get(c.style) || !Get(c.units) || !Get(c.id) ||
                !NameOrOrdinal(c.className) || !NameOrOrdinal(c.text) || !Get(extra) ||
                !Skip(extra))
                return Fail("truncated control");
            d.controls.push_back(c);
        }
        return d;
    }

private:
    // Records a failure without leaving the test, and gives back a nullopt that Read can return
    // directly. The caller's ASSERT_TRUE then ends the test.
    std::nullopt_t Fail(const char* what) {
        ADD_FAILURE() << what << " at byte " << m_at << " of " << m_size;
        return std::nullopt;
    }

    bool Skip(size_t n) {
        if (n > m_size - m_at)
            return false;
        m_at += n;
        return true;
    }

    // Copies with memcpy because a DWORD may lie on an address that is not a multiple of four. T
    // must be plain data without padding. On failure neither value nor the position changes.
    template <typename T>
    bool Get(T& value) {
        if (sizeof value > m_size - m_at)
            return false;
        std::memcpy(&value, m_bytes + m_at, sizeof value);
        m_at += sizeof value;
        return true;
    }

    // Reads UTF-16 units up to a zero, which is consumed but not stored; this relies on the
    // two-byte wchar_t of Windows. An empty text therefore still takes one word.
    bool Text(std::wstring& text) {
        text.clear();
        for (wchar_t c = 0;;) {
            if (!Get(c))
                return false;  // no terminator before the end
            if (c == 0)
                return true;
            text += c;
        }
    }

    // A 0xFFFF word followed by an ordinal, or a text. The predefined control classes come as
    // ordinals; they are given their names here.
    bool NameOrOrdinal(std::wstring& name) {
        WORD first = 0;
        if (!Get(first))
            return false;
        if (first != 0xFFFF) {
            // The word was the first character of a text, or the zero of an empty one, so it is
            // given back for Text to read.
            m_at -= sizeof first;
            return Text(name);
        }
        WORD ordinal = 0;
        if (!Get(ordinal))
            return false;
        // The order is that of the predefined ordinals, 0x80 for Button up to 0x85 for ComboBox,
        // since the ordinal less 0x80 is the index.
        static const wchar_t* const kClasses[] = {L"Button",  L"Edit",      L"Static",
                                                  L"ListBox", L"ScrollBar", L"ComboBox"};
        // For example 0x82 gives index 2, Static, while 0x86 is outside the range and becomes
        // #134.
        name = ordinal >= 0x80 && ordinal <= 0x85 ? kClasses[ordinal - 0x80]
                                                  : L"#" + std::to_wstring(ordinal);
        return true;
    }

    const BYTE* m_bytes;
    size_t m_size;
    size_t m_at = 0;
};

// DS_SETFONT is part of the expected style, so Read must also find the font that the entries below
// name.
constexpr DWORD kFrame = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kButton = kChild | WS_TABSTOP;

// An empty menu or class name stands for the single zero word in the template: no menu, and the
// standard dialog class. Controls are listed in template order, which is also the tab order, and
// are compared by position.
const DialogTemplate kDialogs[] = {
    {kFrame,
     0,
     {0, 0, 187, 87},
     L"",
     L"",
     L"Dialog",
     10,
     L"System",
     {{IDOK, L"Button", L"OK", {35, 52, 50, 14}, kButton | BS_DEFPUSHBUTTON, 0},
      {IDCANCEL, L"Button", L"Cancel", {103, 52, 50, 14}, kButton | BS_PUSHBUTTON, 0},
      {IDC_URL_COMBO,
       L"ComboBox",
       L"",
       {24, 20, 138, 13},
       kChild | CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP,
       0}}},
    {kFrame,
     0,
     {0, 0, 223, 182},
     L"",
     L"",
     L"Capture",
     10,
     L"System",
     {{IDCANCEL, L"Button", L"나가기", {115, 160, 101, 15}, kButton | BS_PUSHBUTTON, 0},
      {IDC_CAPTURE_FRAME, L"Static", L"", {7, 7, 209, 149}, kChild | SS_BLACKFRAME, 0},
      {IDC_CAPTURE_PREV, L"Button", L"이전", {7, 160, 53, 15}, kButton | BS_PUSHBUTTON, 0},
      {IDC_CAPTURE_NEXT, L"Button", L"다음", {62, 160, 51, 15}, kButton | BS_PUSHBUTTON, 0}}},
};
// Runs parallel to kDialogs: both tests use one index for the two arrays, so a new dialog needs an
// entry in each and a higher loop bound.
constexpr int kResources[] = {IDD_RENDERURL, IDD_CAPTURE};

// ResourceBytes has already recorded a failure when it returns null, so none is added here.
std::optional<DialogTemplate> ReadTemplate(int resource) {
    DWORD size = 0;
    const void* bytes = ResourceBytes(MAKEINTRESOURCEA(resource), RT_DIALOG, &size);
    if (!bytes)
        return std::nullopt;
    return TemplateReader(static_cast<const BYTE*>(bytes), size).Read();
}

TEST(Dialogs, TemplatesHoldTheirFrameFontAndControls) {
    for (int i = 0; i < 2; ++i) {
        const DialogTemplate& want = kDialogs[i];
        SCOPED_TRACE(kResources[i]);
        const std::optional<DialogTemplate> got = ReadTemplate(kResources[i]);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->style, want.style);
        EXPECT_EQ(got->exStyle, want.exStyle);
        EXPECT_EQ(got->units, want.units);
        EXPECT_EQ(got->menu, want.menu);
        EXPECT_EQ(got->className, want.className);
        EXPECT_EQ(got->caption, want.caption);
        EXPECT_EQ(got->pointSize, want.pointSize);
        EXPECT_EQ(got->typeface, want.typeface);
        // Must stop the test on a mismatch, because the loop below indexes both lists by the
        // expected count.
        ASSERT_EQ(got->controls.size(), want.controls.size());
        for (size_t c = 0; c < want.controls.size(); ++c) {
            const ControlTemplate& g = got->controls[c];
            const ControlTemplate& w = want.controls[c];
            SCOPED_TRACE(w.id);
            EXPECT_EQ(g.id, w.id);
            // Window class names are case-insensitive; windres writes a named class upper-case.
            EXPECT_EQ(_wcsicmp(g.className.c_str(), w.className.c_str()), 0) << g.className;
            EXPECT_EQ(g.text, w.text);
            EXPECT_EQ(g.units, w.units);
            EXPECT_EQ(g.style, w.style);
            EXPECT_EQ(g.exStyle, w.exStyle);
        }
    }
}

// FALSE tells the dialog manager that the message was not handled, so it does its default work for
// it.
INT_PTR CALLBACK LeaveToDefaults(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Texts beyond 63 characters would be cut; the expected ones are far shorter. If the call fails,
// the result is empty.
std::wstring WindowText(HWND window) {
    wchar_t text[64] = L"";
    GetWindowTextW(window, text, ARRAYSIZE(text));
    return text;
}

// Created through the wide dialog function: Wine's ANSI dialog functions create the controls
// from texts converted to the ANSI code page, which turns the Korean ones into question marks
// on a non-Korean system, so the dialogs are run with the wide functions.
TEST(Dialogs, ShowTheirTextsInTheirFont) {
    for (int i = 0; i < 2; ++i) {
        const DialogTemplate& want = kDialogs[i];
        SCOPED_TRACE(kResources[i]);
        // The dialog is modeless and its style lacks WS_VISIBLE, so it stays hidden and needs no
        // message loop. The holder destroys it, and its controls with it, at the end of the pass.
        const WindowHolder dialog(CreateDialogParamW(
            PlayerModule(), MAKEINTRESOURCEW(kResources[i]), nullptr, LeaveToDefaults, 0));
        ASSERT_TRUE(dialog) << "error " << GetLastError();
        EXPECT_EQ(WindowText(dialog.get()), want.caption);
        for (const ControlTemplate& control : want.controls) {
            HWND item = GetDlgItem(dialog.get(), static_cast<int>(control.id));
            ASSERT_TRUE(item) << control.id;
            EXPECT_EQ(WindowText(item), control.text) << control.id;
        }

        // The dialog owns this font, so it is not deleted here. A dialog without its own font
        // would answer null, and GetObjectW below would then fail the test.
        const auto font = reinterpret_cast<HFONT>(SendMessageW(dialog.get(), WM_GETFONT, 0, 0));
        LOGFONTW logFont = {};
        ASSERT_EQ(GetObjectW(font, sizeof logFont, &logFont), int(sizeof logFont));
        EXPECT_STREQ(logFont.lfFaceName, L"System");
        DcHolder screen(CreateCompatibleDC(nullptr));
        ASSERT_TRUE(screen);
        // A negative height asks for character height without internal leading. At 96 dots per
        // inch, 10 points give 10 * 96 / 72, rounded to 13, so -13 is expected.
        EXPECT_EQ(logFont.lfHeight, -MulDiv(10, GetDeviceCaps(screen.get(), LOGPIXELSY), 72));
    }
}

}  // namespace
