// Wine keeps menus inside their process (GetMenuItemCount fails on another process's menu),
// so menus are read from the program file's resources.
#include "winprobe/Commands.h"
#include "winprobe/Json.h"

#include <vector>

namespace {

// Declared ahead because the two functions call each other: an item with a submenu describes that
// menu in turn, to any depth.
std::string DescribeMenu(HMENU menu);

std::string DescribeItem(HMENU menu, UINT index)
{
    // Starts empty, so an item that supplies no text is reported with "".
    wchar_t text[256] = L"";
    MENUITEMINFOW item = {sizeof item};
    item.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE | MIIM_STRING | MIIM_SUBMENU;
    item.dwTypeData = text;
    // The capacity counts the terminating null, so a text longer than 255 characters is cut.
    item.cch = 256;
    // TRUE makes index a position; a lookup by id would not do for separators and submenus.
    CheckWin32(GetMenuItemInfoW(menu, index, TRUE, &item), "GetMenuItemInfoW");
    JsonObject json;
    json.Text("text", text)
        .Number("id", item.wID)
        .Number("state", item.fState)
        .Flag("separator", (item.fType & MFT_SEPARATOR) != 0);
    if (item.hSubMenu)
        json.Raw("items", DescribeMenu(item.hSubMenu));
    return json.Str();
}

std::string DescribeMenu(HMENU menu)
{
    // -1 means failure, while 0 is an empty menu and gives an empty array.
    int count = GetMenuItemCount(menu);
    CheckWin32(count >= 0, "GetMenuItemCount");
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i)
        items.push_back(DescribeItem(menu, static_cast<UINT>(i)));
    return JsonArray(items);
}

class DataModule {
public:
    // Mapped as data: the file's entry point does not run and its imports are not loaded.
    explicit DataModule(const std::wstring& path)
        : module_(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE))
    {
        CheckWin32(module_ != nullptr, "LoadLibraryExW");
    }
    ~DataModule() { FreeLibrary(module_); }
    DataModule(const DataModule&) = delete;
    DataModule& operator=(const DataModule&) = delete;
    HMODULE Get() const { return module_; }

private:
    HMODULE module_;
};

class LoadedMenu {
public:
    LoadedMenu(HMODULE module, long long id) : menu_(LoadMenuW(module, MAKEINTRESOURCEW(id)))
    {
        CheckWin32(menu_ != nullptr, "LoadMenuW");
    }
    // DestroyMenu also frees the submenus, so DescribeMenu never releases the handles it walks.
    ~LoadedMenu() { DestroyMenu(menu_); }
    LoadedMenu(const LoadedMenu&) = delete;
    LoadedMenu& operator=(const LoadedMenu&) = delete;
    HMENU Get() const { return menu_; }

private:
    HMENU menu_;
};

}  // namespace

std::string MenuResourceCommand(const Args& args)
{
    // Declared before the menu, so it is destroyed after it.
    DataModule module(args.Text(0));
    LoadedMenu menu(module.Get(), args.Number(1));
    return JsonObject().Raw("menu", DescribeMenu(menu.Get())).Str();
}
