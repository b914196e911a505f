/*
 * Checks ResolveHlsUri, which joins a reference taken from an HLS playlist to the playlist's own
 * URL and gives a target to fetch or refuses it. The first table pairs references with the exact
 * target expected, the second pairs a base and a reference with a part of the problem text. A
 * refusal shows twice, as an empty result and as a text in the problem string, and the second test
 * checks both. The problem string is declared anew for each row, so a message can't carry over
 * from an earlier one.
 */
#include "urlreader/HlsUri.h"

#include <gtest/gtest.h>

#include <string>

#include "urlreader/HttpUrl.h"

namespace {

TEST(HlsUri, ReferencesResolveAgainstThePlaylistUrlAsRfc3986Says) {
    // The examples of RFC 3986 5.4, normal and abnormal, on its base, fragments dropped.
    const std::wstring base = L"http://a/b/c/d;p?q";
    const struct {
        const char* reference;
        const wchar_t* target;
    } cases[] = {
        {"g", L"http://a/b/c/g"},
        {"./g", L"http://a/b/c/g"},
        {"g/", L"http://a/b/c/g/"},
        {"/g", L"http://a/g"},
        {"//g", L"http://g"},
        {"?y", L"http://a/b/c/d;p?y"},
        {"g?y", L"http://a/b/c/g?y"},
        {"#s", L"http://a/b/c/d;p?q"},
        {"g#s", L"http://a/b/c/g"},
        {"g?y#s", L"http://a/b/c/g?y"},
        {";x", L"http://a/b/c/;x"},
        {"g;x", L"http://a/b/c/g;x"},
        {"g;x?y#s", L"http://a/b/c/g;x?y"},
        {".", L"http://a/b/c/"},
        {"./", L"http://a/b/c/"},
        {"..", L"http://a/b/"},
        {"../", L"http://a/b/"},
        {"../g", L"http://a/b/g"},
        {"../..", L"http://a/"},
        {"../../", L"http://a/"},
        {"../../g", L"http://a/g"},
        {"../../../g", L"http://a/g"},
        {"../../../../g", L"http://a/g"},
        {"/./g", L"http://a/g"},
        {"/../g", L"http://a/g"},
        {"g.", L"http://a/b/c/g."},
        {".g", L"http://a/b/c/.g"},
        {"g..", L"http://a/b/c/g.."},
        {"..g", L"http://a/b/c/..g"},
        {"./../g", L"http://a/b/g"},
        {"./g/.", L"http://a/b/c/g/"},
        {"g/./h", L"http://a/b/c/g/h"},
        {"g/../h", L"http://a/b/c/h"},
        {"g;x=1/./y", L"http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", L"http://a/b/c/y"},
        {"g?y/./x", L"http://a/b/c/g?y/./x"},
        {"g?y/../x", L"http://a/b/c/g?y/../x"},
        {"g#s/./x", L"http://a/b/c/g"},
        {"g#s/../x", L"http://a/b/c/g"},
        // A network-path reference loses its dot segments like an absolute one.
        {"//h.test/x/../y/./z", L"http://h.test/y/z"},
        {"HTTPS://up.test/P%2Fq", L"HTTPS://up.test/P%2Fq"},
        {"seg%20one.ts", L"http://a/b/c/seg%20one.ts"},
    };
    for (const auto& c : cases) {
        std::string problem;
        EXPECT_EQ(ResolveHlsUri(base, c.reference, &problem), c.target)
            << c.reference << ": " << problem;
    }
    // A reference that starts with "//" brings its own host but takes the scheme from the base.
    // The table's base is http, so this https base shows that the scheme is really inherited and
    // not fixed.
    std::string problem;
    EXPECT_EQ(ResolveHlsUri(L"https://s.test/live/x.m3u8", "//cdn.test/a.ts", &problem),
              L"https://cdn.test/a.ts");
}

TEST(HlsUri, WhatTheReaderMustNotFetchIsRefused) {
    const struct {
        const wchar_t* base;
        const char* reference;
        const char* problem;
    } cases[] = {
        {L"http://a/b", "g:h", "not http or https"},
        {L"http://a/b", "ftp://a/x.ts", "not http or https"},
        {L"http://a/b", "file:///C:/x.ts", "not http or https"},
        {L"http://a/b", "data:video/mp2t;base64,R0A=", "not http or https"},
        {L"http://a/b", "skd://key", "not http or https"},
        {L"http://a/b", "http:g", "does not resolve"},
        {L"https://a/b", "http://a/x.ts", "a plain http URI in an https playlist"},
        {L"https://a/b", "HTTP://a/x.ts", "a plain http URI in an https playlist"},
        {L"http://a/b", "http:///x.ts", "names no host"},
        {L"http://a/b", "http://user@/x.ts", "names no host"},
        {L"http://a/b", "http://:80/x.ts", "names no host"},
        {L"http://a/b", "", "a character that URIs do not allow"},
        {L"http://a/b", "a b.ts", "a character that URIs do not allow"},
        {L"http://a/b", "a\x01.ts", "a character that URIs do not allow"},
        {L"http://a/b", "\xC3\xA9.ts", "a character that URIs do not allow"},
        {L"http://a/b", "a<b>.ts", "a character that URIs do not allow"},
        {L"http://a/b", "a\\b.ts", "a character that URIs do not allow"},
        {L"http://a/b", "a%2.ts", "a character that URIs do not allow"},
        {L"http://a/b", "a%zz.ts", "a character that URIs do not allow"},
        {L"http://a/b", "a%", "a character that URIs do not allow"},
        {L"file:///C:/list.m3u8", "a.ts", "does not resolve"},
    };
    for (const auto& c : cases) {
        std::string problem;
        const std::wstring target = ResolveHlsUri(c.base, c.reference, &problem);
        EXPECT_TRUE(target.empty()) << c.reference << " -> " << UrlForDiagnostics(target);
        // No row leaves the expected text empty, so a refusal that fails to explain itself is
        // caught here as well.
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.reference << ": " << problem;
    }
}

}  // namespace
