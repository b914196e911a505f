/*
 * Creates, reads, lists and deletes real files for the capture tests, taking UTF-8 paths and
 * converting them for the wide Windows calls. Folder paths must end in a backslash, because file
 * names are appended directly. MakeEmptyFolder relies on RemoveFolder, which deletes what FilesIn
 * lists. Unexpected failures are reported as GoogleTest failures in the running test.
 */
#include "tests/win/capture/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/win/support/Utf8.h"

std::vector<unsigned char> ReadWholeFile(const std::string& path) {
    const HANDLE file = CreateFileW(WideOf(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << path << ": error " << GetLastError();
    // EXPECT_NE doesn't leave the function, so the invalid handle has to be caught here.
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::vector<unsigned char> bytes(GetFileSize(file, nullptr));
    DWORD read = 0;
    EXPECT_TRUE(bytes.empty() ||
                ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr));
    EXPECT_EQ(read, bytes.size()) << path;
    EXPECT_TRUE(CloseHandle(file));
    return bytes;
}

// Replaces an existing file. A failed ASSERT_NE leaves only this function; the calling test
// carries on.
void WriteWholeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    const HANDLE file = CreateFileW(WideOf(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path << ": error " << GetLastError();
    DWORD written = 0;
    EXPECT_TRUE(bytes.empty() ||
                WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    EXPECT_EQ(written, bytes.size()) << path;
    EXPECT_TRUE(CloseHandle(file));
}

// True for folders as well, which RemoveFolder needs.
bool FileExists(const std::string& path) {
    return GetFileAttributesW(WideOf(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(WideOf(folder + "*").c_str(), &found);
    // A folder that doesn't exist simply yields an empty list.
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(Utf8Of(found.cFileName));
    } while (FindNextFileW(search, &found));
    EXPECT_TRUE(FindClose(search));
    // The order of a search depends on the file system; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

void RemoveFolder(const std::string& folder) {
    for (const std::string& name : FilesIn(folder))
        EXPECT_TRUE(DeleteFileW(WideOf(folder + name).c_str())) << name;
    // The result is ignored because the folder may never have existed; the check below decides.
    RemoveDirectoryW(WideOf(folder).c_str());
    EXPECT_FALSE(FileExists(folder)) << folder;
}

void MakeEmptyFolder(const std::string& folder) {
    RemoveFolder(folder);
    ASSERT_TRUE(CreateDirectoryW(WideOf(folder).c_str(), nullptr)) << folder;
}

std::string CurrentFolder() {
    wchar_t folder[MAX_PATH];
    const DWORD n = GetCurrentDirectoryW(MAX_PATH, folder);
    EXPECT_TRUE(n > 0 && n < MAX_PATH);
    std::string text = Utf8Of(std::wstring(folder, n));
    // A drive's root already ends in a backslash.
    if (text.back() != '\\')
        text += '\\';
    return text;
}

// Sharing both reading and writing means a writer's mere presence causes no violation; only its
// refusal to share does.
DWORD OpenForReadingError(const std::string& path) {
    const HANDLE file =
        CreateFileW(WideOf(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    EXPECT_TRUE(CloseHandle(file));
    return ERROR_SUCCESS;
}
