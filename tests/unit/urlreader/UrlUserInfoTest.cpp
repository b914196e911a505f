#include "urlreader/UrlUserInfo.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

TEST(UrlUserInfo, ThePasswordIsMaskedAndDiagnosticsStopAtThePath) {
    const struct {
        const char* typed;
        const char* shown;       // MaskPassword: the caption
        const char* diagnostic;  // UrlForDiagnostics
    } cases[] = {
        {"http://viewer:pa55@host.test/a.avi?token=abc#t",
         "http://viewer:***@host.test/a.avi?token=abc#t", "http://viewer:***@host.test/a.avi"},
        {"HTTPS://u:p@h.test:8443", "HTTPS://u:***@h.test:8443", "HTTPS://u:***@h.test:8443"},
        // A password with '@' or ':' typed as it is: all of it up to the last '@' is hidden.
        {"http://u:p@ss:w@h.test/x", "http://u:***@h.test/x", "http://u:***@h.test/x"},
        {"http://u:@h.test/", "http://u:***@h.test/", "http://u:***@h.test/"},
        {"http://u:p@h.test?k=v", "http://u:***@h.test?k=v", "http://u:***@h.test"},
        {"http://u:p@h.test#f@g", "http://u:***@h.test#f@g", "http://u:***@h.test"},
        // No password: the user name alone is no secret.
        {"http://viewer@h.test/a", "http://viewer@h.test/a", "http://viewer@h.test/a"},
        // '@' after the authority is the path's or the query's.
        {"http://h.test/a@b:c?d=e@f", "http://h.test/a@b:c?d=e@f", "http://h.test/a@b:c"},
        {"http://h.test:80/a?tok=1", "http://h.test:80/a?tok=1", "http://h.test:80/a"},
        // Not a "scheme://" URL: left as it is, but a query still stays out of diagnostics.
        {"Z:\\media\\u:p@clip.avi", "Z:\\media\\u:p@clip.avi", "Z:\\media\\u:p@clip.avi"},
        {"1http://u:p@h/", "1http://u:p@h/", "1http://u:p@h/"},
        {"name?u:p@h", "name?u:p@h", "name"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MaskPassword(Wide(c.typed)), Wide(c.shown)) << c.typed;
        EXPECT_EQ(UrlForDiagnostics(Wide(c.typed)), c.diagnostic) << c.typed;
    }
    EXPECT_EQ(UrlForDiagnostics(L"http://u:\u00e9@h.test/\u00e9\n"), "http://u:***@h.test/??");
    // The caption keeps every other character as typed.
    EXPECT_EQ(MaskPassword(L"http://\uc0ac\uc6a9:\uc554\ud638@\u89c6\u9891.test/\U0001f3ac.avi"),
              L"http://\uc0ac\uc6a9:***@\u89c6\u9891.test/\U0001f3ac.avi");
}

TEST(UrlUserInfo, TheAccountIsTakenOutOfTheUrlDecoded) {
    const struct {
        const wchar_t* url;
        bool present;
        const wchar_t* user;
        const wchar_t* password;
        const wchar_t* rest;  // WithoutUserInfo
    } cases[] = {
        {L"http://viewer:pa55@h.test/a?b", true, L"viewer", L"pa55", L"http://h.test/a?b"},
        {L"http://us%65r:p%40ss%3Aw%25@h.test/", true, L"user", L"p@ss:w%", L"http://h.test/"},
        // Raw '@' and ':' in the password, as MaskPassword counts them.
        {L"https://u:p@ss:w@h.test:8443/x", true, L"u", L"p@ss:w", L"https://h.test:8443/x"},
        // Escapes of non-ASCII bytes and broken escapes stay as typed.
        {L"http://u:%C3%A9%4@h.test/", true, L"u", L"%C3%A9%4", L"http://h.test/"},
        {L"http://u%3Ab@h.test/", true, L"u:b", L"", L"http://h.test/"},
        {L"http://viewer@h.test/", true, L"viewer", L"", L"http://h.test/"},
        {L"http://h.test/a@b", false, L"", L"", L"http://h.test/a@b"},
        {L"http://h.test?x=u:p@h", false, L"", L"", L"http://h.test?x=u:p@h"},
    };
    for (const auto& c : cases) {
        const std::optional<UrlAccount> account = AccountOf(c.url);
        ASSERT_EQ(account.has_value(), c.present) << UrlForDiagnostics(c.url);
        if (account) {
            EXPECT_EQ(account->user, c.user) << UrlForDiagnostics(c.url);
            EXPECT_EQ(account->password, c.password) << UrlForDiagnostics(c.url);
        }
        EXPECT_EQ(WithoutUserInfo(c.url), c.rest) << UrlForDiagnostics(c.url);
    }
}

}  // namespace
