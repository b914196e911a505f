// UTF-8 and UTF-16 for the tests, through the platform's own conversions: tests name files and
// read window texts in UTF-8, so that names of any letters read as they are written in the
// source, and ASCII ones as before.
#pragma once

#include <windows.h>

#include <string>

inline std::wstring WideOf(const std::string& utf8) {
    if (utf8.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                      static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                            static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

inline std::string Utf8Of(const std::wstring& wide) {
    if (wide.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n,
                            nullptr, nullptr);
    return utf8;
}

// A wide text through the ANSI code page and back: what an ANSI call would have made of it.
inline std::wstring ThroughAnsi(const std::wstring& wide) {
    std::string ansi(wide.size() * 2 + 1, '\0');
    const int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, ansi.data(),
                                      static_cast<int>(ansi.size()), nullptr, nullptr);
    if (n <= 0)
        return {};
    wchar_t back[MAX_PATH * 2] = {};
    MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, back, MAX_PATH * 2);
    return back;
}
