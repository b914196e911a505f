/*
 * Turns a URI reference from a playlist into an absolute URL, or into an empty string and a reason
 * in *problem, which is written only on refusal. The checks build on one another: first the
 * characters, then the scheme, then the resolution by ResolveRedirect, and last the host of what
 * came out. The character check must stay first, because the reference is widened byte by byte,
 * which is right only for ASCII.
 */
#include "urlreader/HlsUri.h"

#include <cstring>

#include "urlreader/HttpUrl.h"

namespace {

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// RFC 3986 2: unreserved, reserved and percent-encoded octets only.
bool IsUriText(std::string_view uri) {
    static const char kAllowed[] = "-._~:/?#[]@!$&'()*+,;=";
    for (std::size_t i = 0; i < uri.size(); ++i) {
        const char c = uri[i];
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        // strchr also finds the terminating NUL of kAllowed, so a NUL in the URI has to be ruled
        // out separately. '%' is not in the list, which sends it on to the check of its two hex
        // digits.
        if (alnum || (c != '\0' && std::strchr(kAllowed, c)))
            continue;
        if (c != '%' || i + 2 >= uri.size() || !IsHex(uri[i + 1]) || !IsHex(uri[i + 2]))
            return false;
        i += 2;
    }
    return true;
}

// Looks only at the fifth and sixth characters, so it tells https from http just for a URL known
// to be one of the two.
bool IsHttps(const std::wstring& url) {
    return url.size() > 5 && (url[4] | 0x20) == L's' && url[5] == L':';
}

// The scheme a reference starts with, lower-cased; empty for a relative reference.
std::string Scheme(std::string_view uri) {
    const std::size_t colon = uri.find(':');
    // A colon after '/', '?' or '#' is data, not the end of a scheme: "a/b:c" is relative.
    if (colon == std::string_view::npos || uri.find_first_of("/?#") < colon)
        return std::string();
    std::string scheme;
    for (const char c : uri.substr(0, colon))
        scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    return scheme;
}

// Whether an absolute http(s) URL names a host: something after any user information.
bool HasHost(const std::wstring& url) {
    // Relies on ResolveRedirect having accepted the URL, so "://" is there to be found.
    const std::size_t start = url.find(L"://") + 3;
    const std::size_t end = url.find_first_of(L"/?#", start);
    const std::wstring authority = url.substr(start, end == std::wstring::npos ? end : end - start);
    // "u:p@host:80" leaves "host:80", while "u@:80" leaves ":80", a port without a host.
    const std::size_t at = authority.rfind(L'@');
    const std::wstring hostPort = at == std::wstring::npos ? authority : authority.substr(at + 1);
    return !hostPort.empty() && hostPort[0] != L':';
}

}  // namespace

std::wstring ResolveHlsUri(const std::wstring& playlistUrl, std::string_view uri,
                           std::string* problem) {
    if (uri.empty() || !IsUriText(uri)) {
        *problem =
            "a URI with a character that URIs do not allow (blank, control, non-ASCII "
            "or a bad %-escape)";
        return std::wstring();
    }
    const std::string scheme = Scheme(uri);
    if (!scheme.empty() && scheme != "http" && scheme != "https") {
        *problem = "a URI that is not http or https";
        return std::wstring();
    }
    std::wstring reference(uri.begin(), uri.end());
    // A network-path reference takes the playlist's scheme; written out, its path loses its
    // dot segments as an absolute URL's does.
    if (reference.compare(0, 2, L"//") == 0)
        reference.insert(0, IsHttps(playlistUrl) ? L"https:" : L"http:");
    // ResolveRedirect words its problem as a redirect's, so it is kept apart and replaced below by
    // one about a playlist's URI.
    std::string redirectProblem;
    std::wstring target = ResolveRedirect(playlistUrl, reference, &redirectProblem);
    if (target.empty()) {
        *problem = IsHttpUrl(playlistUrl) && IsHttps(playlistUrl) && scheme == "http"
                       ? "a plain http URI in an https playlist"
                       : "a URI that does not resolve to an http or https URL";
        return std::wstring();
    }
    if (!HasHost(target)) {
        *problem = "a URI that names no host";
        return std::wstring();
    }
    return target;
}
