// The URIs of an HLS playlist (segments, keys, initialization sections, variants) as the
// absolute URLs the reader fetches: resolved against the playlist's own URL, the one its
// reply came from after redirects, by the same rules as a redirect (RFC 3986 5.2, fragments
// dropped). So only http and https are fetched, and an https playlist never sends the reader
// to plain http, just as a redirect may not. No platform types: tested on the host.
#pragma once

#include <string>
#include <string_view>

// The absolute URL that uri names; empty with *problem when uri holds a character a URI
// cannot (blanks, controls, non-ASCII bytes, a '%' without two hex digits), is not http or
// https, names no host, or would take an https playlist to plain http.
std::wstring ResolveHlsUri(const std::wstring& playlistUrl, std::string_view uri,
                           std::string* problem);
