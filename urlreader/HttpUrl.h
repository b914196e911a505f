// Names the URL reader takes, and where a redirect sends it. Wide strings throughout, as the
// graph and WinHTTP hand them over. No platform types: tested on the host.
#pragma once

#include <string>

// UrlForDiagnostics, with the other rules for a URL's user information.
#include "urlreader/UrlUserInfo.h"

// Whether a media name is for the URL reader: "http://" or "https://", in any case.
bool IsHttpUrl(const std::wstring& name);

// The absolute URL that a Location value names, resolved against the URL that answered with
// it (relative references as RFC 3986 resolves them; fragments dropped). Empty with *problem
// set when it is not an http(s) URL or it would go from https to plain http.
std::wstring ResolveRedirect(const std::wstring& base, const std::wstring& location,
                             std::string* problem);
