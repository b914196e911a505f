#include "app/Auxiliary.h"

#include <cstdarg>
#include <cstdio>

void DebugMsg(const char* format, ...) {
    char text[1024];
    va_list args;  // NOLINT(cppcoreguidelines-init-variables): va_start initializes it
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The runtime's vsnprintf may leave a cut text unterminated.
    text[sizeof text - 1] = '\0';
    OutputDebugStringA(text);
}

std::string Utf8(const wchar_t* pszText) {
    if (!pszText || !*pszText)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, pszText, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string text(static_cast<size_t>(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, pszText, -1, text.data(), size, nullptr, nullptr) != size)
        return {};
    text.pop_back();  // the terminator
    return text;
}
