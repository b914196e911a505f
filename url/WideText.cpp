/*
 * Converts ANSI text to UTF-16 in the caller's buffer; the source is measured within its capacity
 * first, and its length is then passed on explicitly.
 */
#include "url/WideText.h"

#include <cstring>

#include "graph/VideoWindow.h"

HRESULT AnsiToWide(const char* pszText, size_t textCapacity, WCHAR* pWide, size_t wideCapacity) {
    if (!pszText || !pWide)
        return E_POINTER;
    if (wideCapacity < 1 || wideCapacity > INT_MAX)
        return E_INVALIDARG;
    // Without a terminator in the first textCapacity bytes, the whole buffer counts as text.
    const void* nul = std::memchr(pszText, '\0', textCapacity);
    const size_t length =
        nul ? static_cast<size_t>(static_cast<const char*>(nul) - pszText) : textCapacity;
    if (length > INT_MAX)
        return E_INVALIDARG;
    pWide[0] = L'\0';
    // MultiByteToWideChar treats a length of 0 as an error, so empty text ends here.
    if (length == 0)
        return S_OK;
    // One place kept for the terminator.
    const int n = MultiByteToWideChar(CP_ACP, 0, pszText, static_cast<int>(length), pWide,
                                      static_cast<int>(wideCapacity - 1));
    if (n == 0)
        return ReportWindowError("MultiByteToWideChar()");
    pWide[n] = L'\0';
    return S_OK;
}
