/*
 * Checks the URL rules for names and redirects. IsHttpUrl decides by the start of a name whether
 * it is an http or https URL, and ResolveRedirect joins a Location value to the URL that answered.
 * A refused redirect gives an empty target and a problem text, as the last test checks, along with
 * the one scheme-relative location that must pass.
 */
#include "urlreader/HttpUrl.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HttpUrlName, OnlyHttpAndHttpsNamesAreForTheReader) {
    // The scheme and "://" must stand at the very start, in any mix of cases. One slash, a leading
    // blank or the bare word "https" is not enough.
    const struct {
        const wchar_t* name;
        bool http;
    } cases[] = {
        {L"http://example.test/a.avi", true},
        {L"HTTPS://example.test/", true},
        {L"hTtP://x", true},
        {L"http:/x", false},
        {L"ftp://example.test/a.avi", false},
        {L"file:///Z:/a.avi", false},
        {L"Z:\\tmp\\clip.avi", false},
        {L"", false},
        {L"https", false},
        {L" http://x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsHttpUrl(c.name), c.http) << std::string(c.name, c.name + wcslen(c.name));
}

TEST(HttpUrlRedirect, LocationsResolveAgainstTheUrlThatAnswered) {
    // The fragment is there to be dropped: "#s" and the empty location both give the base with its
    // query but without "#frag".
    const std::wstring base = L"http://a.test/b/c/d;p?q#frag";
    const struct {
        const wchar_t* location;
        const wchar_t* target;
    } cases[] = {
        // The normal examples of RFC 3986 5.4.1 that an http base can give.
        {L"g", L"http://a.test/b/c/g"},
        {L"./g", L"http://a.test/b/c/g"},
        {L"g/", L"http://a.test/b/c/g/"},
        {L"/g", L"http://a.test/g"},
        {L"//g.test/x", L"http://g.test/x"},
        {L"?y", L"http://a.test/b/c/d;p?y"},
        {L"g?y", L"http://a.test/b/c/g?y"},
        {L"#s", L"http://a.test/b/c/d;p?q"},
        {L"g#s", L"http://a.test/b/c/g"},
        {L"", L"http://a.test/b/c/d;p?q"},
        {L".", L"http://a.test/b/c/"},
        {L"..", L"http://a.test/b/"},
        {L"../g", L"http://a.test/b/g"},
        {L"../../g", L"http://a.test/g"},
        {L"../../../../g", L"http://a.test/g"},
        {L"/./g", L"http://a.test/g"},
        {L"/../g", L"http://a.test/g"},
        {L"g/../h", L"http://a.test/b/c/h"},
        // Absolute ones, upgrades to https included.
        {L"http://other.test:8080/x/../y?z", L"http://other.test:8080/y?z"},
        {L"https://secure.test/v", L"https://secure.test/v"},
        {L"HTTP://upper.test/", L"HTTP://upper.test/"},
    };
    for (const auto& c : cases) {
        std::string problem;
        EXPECT_EQ(ResolveRedirect(base, c.location, &problem), c.target)
            << UrlForDiagnostics(c.location) << ": " << problem;
    }
    // This base has no path at all, so a slash must be put in; plain joining would turn the host
    // into "h.testx".
    std::string problem;
    EXPECT_EQ(ResolveRedirect(L"http://h.test", L"x", &problem), L"http://h.test/x");
}

TEST(HttpUrlRedirect, NonHttpTargetsAndDowngradesAreRefused) {
    // An empty problem marks a row that must be allowed. The scheme rule works in one direction:
    // https to http is refused, while the first test accepts an https target from an http base.
    const struct {
        const wchar_t* base;
        const wchar_t* location;
        const char* problem;
    } cases[] = {
        {L"https://a.test/x", L"http://a.test/x", "from https to plain http"},
        {L"https://a.test/x", L"//b.test/x", ""},  // keeps https: allowed
        {L"http://a.test/x", L"ftp://a.test/x", "other than an http"},
        {L"http://a.test/x", L"file:///etc/passwd", "other than an http"},
        {L"http://a.test/x", L"javascript:alert(1)", "other than an http"},
        {L"http://a.test/x", L"http://", "other than an http"},
    };
    for (const auto& c : cases) {
        std::string problem;
        const std::wstring target = ResolveRedirect(c.base, c.location, &problem);
        if (*c.problem) {
            EXPECT_TRUE(target.empty()) << UrlForDiagnostics(target);
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        } else {
            // The expected target is written out here and not in the table, so another allowed row
            // would have to lead to the same URL or bring a column of its own.
            EXPECT_EQ(target, L"https://b.test/x");
        }
    }
}

}  // namespace
