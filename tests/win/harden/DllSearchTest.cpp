// The player's start-up limits where libraries load from: after it, a DLL planted in the
// current folder (where the open dialog leaves the chosen file's folder) is never loaded,
// while system DLLs and the player's own folder still are. The process begins without that
// limit, so the same load first shows that the plant works on this platform at all. One test
// in a program of its own: the limit cannot be lifted again within the process.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/PlayerApp.h"

namespace {

// Named like what a player or its platform loads late: the WAV writer, a video codec, an
// audio codec, a filter.
const wchar_t* const kPlanted[] = {L"wavdest.dll", L"ir50_32.dll", L"l3codecx.ax",
                                   L"marvolet_planted_filter.dll"};

std::wstring Folder(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }

std::wstring ProgramPath() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return n && n < MAX_PATH ? path : L"";
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A folder holding copies of the planted DLL, made the current folder while it lives.
class PlantedFolder {
public:
    PlantedFolder() {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        m_folder =
            std::wstring(temp) + L"marvolet-planted-" + std::to_wstring(GetCurrentProcessId());
        EXPECT_TRUE(CreateDirectoryW(m_folder.c_str(), nullptr)) << GetLastError();
        const std::wstring source = Folder(ProgramPath()) + L"\\harden_planted.dll";
        for (const wchar_t* name : kPlanted)
            EXPECT_TRUE(CopyFileW(source.c_str(), Path(name).c_str(), TRUE))
                << "copying " << source.size() << " " << GetLastError();
        GetCurrentDirectoryW(MAX_PATH, m_previous);
        EXPECT_TRUE(SetCurrentDirectoryW(m_folder.c_str()));
    }
    ~PlantedFolder() {
        SetCurrentDirectoryW(m_previous);
        for (const wchar_t* name : kPlanted) {
            DeleteFileW(Path(name).c_str());
            DeleteFileW((Path(name) + L".loaded").c_str());
        }
        EXPECT_TRUE(RemoveDirectoryW(m_folder.c_str())) << GetLastError();
    }
    std::wstring Path(const wchar_t* name) const { return m_folder + L"\\" + name; }
    bool Loaded(const wchar_t* name) const { return Exists(Path(name) + L".loaded"); }

private:
    std::wstring m_folder;
    wchar_t m_previous[MAX_PATH] = {};
};

TEST(DllSearchTest, AfterStartUpPlantedDllsAreNeverLoaded) {
    PlantedFolder planted;

    // Before the player's start-up: the platform's search finds the plant in the current folder.
    HMODULE control = LoadLibraryW(L"ir50_32.dll");
    ASSERT_NE(nullptr, control) << "the planted DLL should load before the start-up";
    EXPECT_TRUE(planted.Loaded(L"ir50_32.dll"));
    FreeLibrary(control);
    DeleteFileW((planted.Path(L"ir50_32.dll") + L".loaded").c_str());

    CPlayerApp app;  // the start-up: the application object's construction

    for (const wchar_t* name : kPlanted) {
        SCOPED_TRACE(std::string(name, name + lstrlenW(name)));
        SetLastError(0);
        HMODULE module = LoadLibraryW(name);
        EXPECT_EQ(nullptr, module);
        EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), GetLastError());
        EXPECT_FALSE(planted.Loaded(name));
        if (module)
            FreeLibrary(module);
    }
    // What the player needs still loads: system DLLs by name, and its own folder's DLLs.
    HMODULE system = LoadLibraryW(L"msacm32.dll");
    EXPECT_NE(nullptr, system) << GetLastError();
    if (system)
        FreeLibrary(system);
    const std::wstring own = Folder(ProgramPath()) + L"\\harden_planted.dll";
    HMODULE beside = LoadLibraryW(L"harden_planted.dll");
    EXPECT_NE(nullptr, beside) << GetLastError();
    if (beside)
        FreeLibrary(beside);
    DeleteFileW((own + L".loaded").c_str());
}

}  // namespace
