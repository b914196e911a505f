// A URL's user information, the "user:password@" before its host: what is shown of it, and
// what goes to the server. What is shown keeps the user name and hides the password as
// "user:***@"; diagnostics also leave out the query and the fragment, which may carry access
// tokens. The user information ends at the last '@' before the authority's end (the first
// '/', '?' or '#'), so a password with an '@' typed as it is still counts as the password.
// No platform types: tested on the host.
#pragma once

#include <optional>
#include <string>

// The text with the password of its URL's user information replaced by "***", the rest as
// typed: for names shown to the user.
std::wstring MaskPassword(const std::wstring& text);

// The URL for diagnostics, in ASCII: the password masked, no query or fragment, and any
// character other than printable ASCII shown as '?'.
std::string UrlForDiagnostics(const std::wstring& url);

struct UrlAccount {
    std::wstring user;
    std::wstring password;  // empty when the URL gives only a user name
};

// The user name and password the URL gives, with %XX escapes of ASCII characters decoded
// (others stay as typed); none when it has no user information.
std::optional<UrlAccount> AccountOf(const std::wstring& url);

// The URL without its user information, for the platform's URL parser.
std::wstring WithoutUserInfo(const std::wstring& url);
