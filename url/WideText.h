// ANSI text to UTF-16 for the platform's wide-character calls, bounded on both sides.
#pragma once

#include <windows.h>

#include <cstddef>

// Converts the text in pszText (at most textCapacity bytes, ended by its terminator or by the
// end of the buffer) into pWide, terminated. False when the conversion fails or does not fit
// (reported), or for a null or empty buffer.
bool AnsiToWide(const char* pszText, size_t textCapacity, WCHAR* pWide, size_t wideCapacity);

template <size_t N>
bool AnsiToWide(const char* pszText, size_t textCapacity, WCHAR (&wide)[N]) {
    return AnsiToWide(pszText, textCapacity, wide, N);
}
