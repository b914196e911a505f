// ANSI text to UTF-16 for the platform's wide-character calls, bounded on both sides.
#pragma once

#include <windows.h>

#include <cstddef>

// Converts the text in pszText (at most textCapacity bytes, ended by its terminator or by the
// end of the buffer) into pWide, terminated. S_OK, or the conversion's own error (reported,
// and read before the report can change it) when it fails or does not fit; E_POINTER or
// E_INVALIDARG, unreported, for a null or empty buffer.
HRESULT AnsiToWide(const char* pszText, size_t textCapacity, WCHAR* pWide, size_t wideCapacity);

template <size_t N>
HRESULT AnsiToWide(const char* pszText, size_t textCapacity, WCHAR (&wide)[N]) {
    return AnsiToWide(pszText, textCapacity, wide, N);
}
