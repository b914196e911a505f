// The window title string and the main menu, as the window class loads them.
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/win/res/Handles.h"
#include "tests/win/res/PlayerModule.h"

namespace {

// The id of a separator is not compared.
struct Entry {
    const wchar_t* text;  // nullptr: a separator
    UINT id;
};

struct Popup {
    const wchar_t* text;
    std::vector<Entry> entries;
};

// Command ids are written as plain numbers, so the test fails if a resource constant is
// renumbered. An ampersand marks the access key, and the part after a tab is the right-hand
// column; both belong to the stored text.
const Popup kMainMenu[] = {
    {L"&File", {{L"&Open ...", 40002}, {L"&Close", 40003}, {nullptr, 0}, {L"E&xit", 40001}}},
    {L"&Control",
     {{L"&Play", 40011},
      {L"P&ause", 40012},
      {L"&Stop", 40013},
      {L"&Rewind", 40014},
      {L"&FastForward", 40015},
      {L"Pre&vious", 40016},
      {L"&Next", 40017}}},
    {L"&Volume", {{L"Volume Down\t(DOWN)", 40019}, {L"Volume Up\t(UP)", 40018}}},
    {L"&Balance", {{L"Balance Left\t(LEFT)", 40020}, {L"Balance Right\t(RIGHT)", 40021}}},
    {L"Capture",
     {{L"ScreenShot(&c)", 40022}, {L"Catures..Open..", 1005}, {L"Catures..Open..2", 40026}}},
    {L"URL", {{L"Url..Open..", 40023}}},
    {L"Filter", {{L"Filter1", 40027}}},
};

struct MenuItem {
    UINT type = 0;
    UINT state = 0;
    UINT id = 0;
    HMENU submenu = nullptr;
    std::wstring text;
};

// Returns a default item after recording a failure, so callers see empty text and a null submenu.
MenuItem ReadItem(HMENU menu, UINT position) {
    wchar_t text[64] = L"";
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
    info.dwTypeData = text;
    // On input this is the room in the buffer, including the terminator; a longer text would be
    // cut.
    info.cch = ARRAYSIZE(text);
    MenuItem item;
    // TRUE selects by position. Lookup by id would not do, as separators have no id of their own.
    if (!GetMenuItemInfoW(menu, position, TRUE, &info)) {
        ADD_FAILURE() << "GetMenuItemInfoW(" << position << "): error " << GetLastError();
        return item;
    }
    item.type = info.fType;
    item.state = info.fState;
    item.id = info.wID;
    item.submenu = info.hSubMenu;
    item.text = text;
    return item;
}

TEST(TitleString, IsTheProgramName) {
    wchar_t text[32] = L"";
    // The returned length leaves out the terminator: eight characters for the title.
    ASSERT_EQ(LoadStringW(PlayerModule(), IDS_APP_TITLE, text, ARRAYSIZE(text)), 8);
    EXPECT_STREQ(text, L"Marvolet");
}

TEST(MainMenu, HasEveryPopupAndItemInOrder) {
    // Destroying the menu also destroys its submenus, so the submenu handles read below are
    // borrowed and need no holder.
    MenuHolder menu(LoadMenuW(PlayerModule(), MAKEINTRESOURCEW(IDR_MAINMENU)));
    ASSERT_TRUE(menu) << "error " << GetLastError();
    ASSERT_EQ(GetMenuItemCount(menu.get()), int(ARRAYSIZE(kMainMenu)));

    for (UINT p = 0; p < ARRAYSIZE(kMainMenu); ++p) {
        const Popup& popup = kMainMenu[p];
        SCOPED_TRACE(testing::Message() << "popup " << p);
        const MenuItem top = ReadItem(menu.get(), p);
        EXPECT_EQ(top.text, popup.text);
        // Stops here because the count and the items below are read through this handle.
        ASSERT_TRUE(top.submenu);
        ASSERT_EQ(GetMenuItemCount(top.submenu), int(popup.entries.size()));

        for (UINT i = 0; i < popup.entries.size(); ++i) {
            const Entry& expected = popup.entries[i];
            SCOPED_TRACE(testing::Message() << "item " << i);
            const MenuItem item = ReadItem(top.submenu, i);
            EXPECT_FALSE(item.submenu);
            if (!expected.text) {
                EXPECT_TRUE(item.type & MFT_SEPARATOR);
                continue;
            }
            // Just these bits are tested, so another state, such as the default item's, would
            // pass.
            EXPECT_EQ(item.state & (MFS_GRAYED | MFS_DISABLED | MFS_CHECKED), 0u);
            // MFT_STRING is zero, so equality also rules out flags such as owner drawing or a
            // column break.
            EXPECT_EQ(item.type, UINT(MFT_STRING));
            EXPECT_EQ(item.text, expected.text);
            EXPECT_EQ(item.id, expected.id);
        }
    }
}

}  // namespace
