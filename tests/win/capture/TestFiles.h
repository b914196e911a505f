// Files and folders for the still capture tests, through the platform's wide calls; paths and
// names are UTF-8, so that they may hold any letters.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The whole file; fails the current test when it cannot be read.
std::vector<unsigned char> ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::vector<unsigned char>& bytes);
bool FileExists(const std::string& path);
// The names of the files in folder (with its trailing backslash), sorted.
std::vector<std::string> FilesIn(const std::string& folder);
// An empty folder of that name, made afresh; and the folder gone with its files.
void MakeEmptyFolder(const std::string& folder);
void RemoveFolder(const std::string& folder);
// The process's current folder, with a trailing backslash.
std::string CurrentFolder();
// The error that opening path for reading gives right now: ERROR_SUCCESS when it opens.
DWORD OpenForReadingError(const std::string& path);
