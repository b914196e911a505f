/*
 * Checks API results and converts a command's words into the types the commands need. A failed
 * check or a bad word becomes a ProbeError, which ends the command. TextOrNull, Number and Window
 * all fetch their word through Text, so a missing argument is reported the same way by each of
 * them.
 */
#include "winprobe/Args.h"

#include <cstdio>
#include <cwchar>

void CheckWin32(bool ok, const char* call) {
    if (ok)
        return;
    throw ProbeError(std::string(call) + " failed (error " + std::to_string(GetLastError()) + ")");
}

void CheckHr(HRESULT hr, const char* call) {
    if (SUCCEEDED(hr))
        return;
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(hr));
    throw ProbeError(std::string(call) + " failed (hr=" + code + ")");
}

const std::wstring& Args::Text(size_t i) const {
    // Indexes count from 0 but the message counts from 1: a missing Text(0) is reported as
    // argument 1.
    if (i >= words_.size())
        throw ProbeError("missing argument " + std::to_string(i + 1));
    return words_[i];
}

const wchar_t* Args::TextOrNull(size_t i) const {
    const std::wstring& word = Text(i);
    return word == L"-" ? nullptr : word.c_str();
}

// Base 0 lets the prefix choose the radix: "16", "0x10" and "020" all give 16.
long long Args::Number(size_t i) const {
    const std::wstring& word = Text(i);
    wchar_t* end = nullptr;
    // Unsigned parsing wraps "-1" to all ones, which is what a WPARAM or an id of -1 means.
    auto value = static_cast<long long>(std::wcstoull(word.c_str(), &end, 0));
    if (word.empty() || *end != L'\0')
        throw ProbeError("argument " + std::to_string(i + 1) + " is not a number");
    return value;
}

HWND Args::Window(size_t i) const {
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(Number(i)));
}

std::wstring Widen(const std::string& utf8) {
    if (utf8.empty())
        return {};
    // The first call only measures. The source length is passed explicitly, so no terminator is
    // counted in the result.
    int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    CheckWin32(length > 0, "MultiByteToWideChar");
    std::wstring wide(static_cast<size_t>(length), L'\0');
    CheckWin32(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                   wide.data(), length) == length,
               "MultiByteToWideChar");
    return wide;
}
