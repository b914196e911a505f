/*
 * Converts bounded ANSI text by measuring it first and passing an explicit length, so the source
 * needs no terminator and the code writes the output's own.
 */
#include "url/WideText.h"

#include <cstring>

#include "app/Auxiliary.h"

bool AnsiToWide(const char* pszText, size_t textCapacity, WCHAR* pWide, size_t wideCapacity) {
    if (!pszText || !pWide || wideCapacity < 1 || wideCapacity > INT_MAX)
        return false;
    const void* nul = std::memchr(pszText, '\0', textCapacity);
    const size_t length =
        nul ? static_cast<size_t>(static_cast<const char*>(nul) - pszText) : textCapacity;
    if (length > INT_MAX)
        return false;
    // MultiByteToWideChar rejects a length of 0, so empty text succeeds here, with the terminator
    // already written.
    pWide[0] = L'\0';
    if (length == 0)
        return true;
    // One place kept for the terminator.
    const int n = MultiByteToWideChar(CP_ACP, 0, pszText, static_cast<int>(length), pWide,
                                      static_cast<int>(wideCapacity - 1));
    if (n == 0) {
        DebugMsg("ERROR: MultiByteToWideChar() failed (Error %ld)\n", GetLastError());
        return false;
    }
    pWide[n] = L'\0';
    return true;
}
