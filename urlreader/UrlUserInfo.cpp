#include "urlreader/UrlUserInfo.h"

#include <algorithm>

namespace {

template <class C>
bool IsSchemeChar(C c, bool first) {
    const bool letter = (c >= C('a') && c <= C('z')) || (c >= C('A') && c <= C('Z'));
    const bool other = (c >= C('0') && c <= C('9')) || c == C('+') || c == C('-') || c == C('.');
    return letter || (!first && other);
}

// Where a URL's parts are: the authority starts after "scheme://" and ends at the first '/',
// '?' or '#'; the user information, if any, runs from the authority's start to its last '@'.
struct Parts {
    std::size_t authority = 0;  // 0 when the text is no "scheme://" URL
    std::size_t authorityEnd = 0;
    std::size_t at = std::string::npos;     // the '@' that ends the user information
    std::size_t colon = std::string::npos;  // the ':' before the password
};

template <class S>
Parts Split(const S& url) {
    using C = typename S::value_type;
    Parts parts;
    const C sep[] = {C(':'), C('/'), C('/'), C(0)};
    const std::size_t scheme = url.find(sep);
    if (scheme == S::npos || scheme == 0)
        return parts;
    for (std::size_t i = 0; i < scheme; ++i)
        if (!IsSchemeChar(url[i], i == 0))
            return parts;
    parts.authority = scheme + 3;
    const C ends[] = {C('/'), C('?'), C('#'), C(0)};
    parts.authorityEnd = std::min(url.find_first_of(ends, parts.authority), url.size());
    for (std::size_t i = parts.authority; i < parts.authorityEnd; ++i)
        if (url[i] == C('@'))
            parts.at = i;
    if (parts.at != std::string::npos) {
        const std::size_t colon = url.find(C(':'), parts.authority);
        if (colon < parts.at)
            parts.colon = colon;
    }
    return parts;
}

template <class S>
S Masked(S url, const Parts& parts) {
    using C = typename S::value_type;
    if (parts.colon != std::string::npos) {
        const C stars[] = {C('*'), C('*'), C('*'), C(0)};
        url.replace(parts.colon + 1, parts.at - parts.colon - 1, stars);
    }
    return url;
}

int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

std::wstring Decoded(const std::wstring& text) {
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            const int value = HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]);
            if (value < 0x80) {
                out += static_cast<wchar_t>(value);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace

std::wstring MaskPassword(const std::wstring& text) { return Masked(text, Split(text)); }

std::string UrlForDiagnostics(const std::wstring& url) {
    std::wstring shown = Masked(url, Split(url));
    const std::size_t end = shown.find_first_of(L"?#", Split(shown).authorityEnd);
    shown.erase(std::min(end, shown.size()));
    std::string out;
    out.reserve(shown.size());
    for (const wchar_t c : shown)
        out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    return out;
}

std::optional<UrlAccount> AccountOf(const std::wstring& url) {
    const Parts parts = Split(url);
    if (parts.at == std::string::npos)
        return std::nullopt;
    UrlAccount account;
    if (parts.colon == std::string::npos) {
        account.user = Decoded(url.substr(parts.authority, parts.at - parts.authority));
    } else {
        account.user = Decoded(url.substr(parts.authority, parts.colon - parts.authority));
        account.password = Decoded(url.substr(parts.colon + 1, parts.at - parts.colon - 1));
    }
    return account;
}

std::wstring WithoutUserInfo(const std::wstring& url) {
    const Parts parts = Split(url);
    if (parts.at == std::string::npos)
        return url;
    return url.substr(0, parts.authority) + url.substr(parts.at + 1);
}
