// A user name and password in the URL against the loopback server's Basic and Digest
// challenges (its account: viewer / pa55-word), answered through WinHTTP's own schemes: the
// stream reads, wrong or missing credentials fail the load with their diagnostic, and no
// diagnostic ever holds the password or the query.
#include <cstdio>
#include <random>

#include <gtest/gtest.h>

#include "tests/win/app/ComScope.h"
#include "tests/win/support/DebugCapture.h"
#include "tests/win/urlreader/LoopbackReader.h"

namespace {

const char kAccount[] = "viewer:pa55-word";
const char kPassword[] = "pa55-word";
const char kQuery[] = "?token=t0k3n-42";

struct AuthCounts {
    int challenges = -1;
    int basic = -1;
    int digest = -1;
};

AuthCounts ServerCounts() {
    AuthCounts counts;
    const std::string text = LoopbackText("/_auth");
    EXPECT_EQ(3, std::sscanf(text.c_str(), "challenges=%d basic=%d digest=%d", &counts.challenges,
                             &counts.basic, &counts.digest))
        << text;
    return counts;
}

// Reads at spread offsets, the last first, so that most need a request of their own.
void ExpectSpreadReads(IBaseFilter* filter, const std::vector<std::uint8_t>& expected) {
    ComPtr<IAsyncReader> reader = AsyncReader(filter);
    ASSERT_TRUE(reader);
    LONGLONG total = 0, available = 0;
    ASSERT_EQ(S_OK, reader->Length(&total, &available));
    ASSERT_EQ(total, static_cast<LONGLONG>(expected.size()));
    constexpr LONG kLength = 5000;
    for (LONGLONG part = 9; part >= 0; --part) {
        const LONGLONG position = (total - kLength) * part / 9;
        std::vector<BYTE> out(kLength, 0xEE);
        ASSERT_EQ(S_OK, reader->SyncRead(position, kLength, out.data())) << position;
        ASSERT_TRUE(std::equal(out.begin(), out.end(), expected.begin() + position)) << position;
    }
}

void ExpectNoSecret(const DebugCapture& capture) {
    EXPECT_EQ(capture.Text().find(kPassword), std::string::npos) << capture.Text();
    EXPECT_EQ(capture.Text().find("t0k3n"), std::string::npos) << capture.Text();
}

TEST(UrlReaderAuth, TheUrlsAccountAnswersBasicOnceAndLaterRequestsSendItUnasked) {
    ComScope com;
    const std::vector<std::uint8_t> clip = MediaBytes("clip.avi");
    ASSERT_FALSE(clip.empty());
    DebugCapture capture;
    const AuthCounts before = ServerCounts();
    // Without the open's own looks ahead, so that each spread read makes a request.
    RangeStreamLimits limits;
    limits.fetchOpenLooks = false;
    ComPtr<IBaseFilter> filter = NewReader(HttpTimeouts{}, limits);
    ASSERT_EQ(S_OK,
              LoadReader(filter.Get(), WithAccount(LoopbackUrl("/~basic/clip.avi"), kAccount) +
                                           std::wstring(kQuery, kQuery + sizeof(kQuery) - 1)));
    ExpectSpreadReads(filter.Get(), clip);
    const AuthCounts after = ServerCounts();
    EXPECT_EQ(after.challenges - before.challenges, 1);
    EXPECT_GE(after.basic - before.basic, 5) << "the reads needed requests of their own";
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{});
}

// The URL's escapes are the account's characters: "%2D" is the password's '-'.
TEST(UrlReaderAuth, DigestIsAnsweredFirstAndBasicWhereWinHttpSendsNoDigestAnswer) {
    ComScope com;
    const std::vector<std::uint8_t> clip = MediaBytes("clip.avi");
    DebugCapture capture;
    const AuthCounts before = ServerCounts();
    ComPtr<IBaseFilter> filter = NewReader();
    ASSERT_EQ(S_OK, LoadReader(filter.Get(), WithAccount(LoopbackUrl("/~digest/~basic/clip.avi"),
                                                         "vi%65wer:pa55%2Dword")));
    ExpectSpreadReads(filter.Get(), clip);
    const AuthCounts after = ServerCounts();
    // Wine's WinHTTP lists Digest among the schemes but sends no answer to it.
    // Asked, answered with Digest; asked again, answered with Basic, which later requests send
    // unasked.
    if (after.digest == before.digest) {
        EXPECT_GE(after.basic - before.basic, 1);
        EXPECT_EQ(after.challenges - before.challenges, 2) << "Digest was not tried first";
    }
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{});
}

TEST(UrlReaderAuth, MissingOrRefusedCredentialsFailTheLoadWithTheirDiagnostic) {
    ComScope com;
    const std::wstring query(kQuery, kQuery + sizeof(kQuery) - 1);
    const struct {
        const char* what;
        std::wstring url;
        const char* text;  // in the diagnostic
    } cases[] = {
        {"no account", LoopbackUrl("/~basic/clip.avi") + query,
         "the server asks for a user name and password (HTTP status 401), and the URL gives none"},
        {"wrong password",
         WithAccount(LoopbackUrl("/~basic/clip.avi"), "viewer:pa55-wordy") + query,
         "the server refused the user name and password (HTTP status 401)"},
        {"wrong user", WithAccount(LoopbackUrl("/~digest/~basic/clip.avi"), "viewer2:pa55-word"),
         "the server refused the user name and password (HTTP status 401)"},
        {"scheme other than the two", WithAccount(LoopbackUrl("/~status=401/clip.avi"), kAccount),
         "the server asks for a scheme other than Digest or Basic"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DebugCapture capture;
        ComPtr<IBaseFilter> filter = NewReader(ShortTimeouts());
        EXPECT_EQ(E_FAIL, LoadReader(filter.Get(), c.url));
        EXPECT_NE(capture.Text().find(c.text), std::string::npos) << capture.Text();
        ExpectNoSecret(capture);
    }
    // The diagnostic names the URL with the password masked, the query left out.
    DebugCapture capture;
    ComPtr<IBaseFilter> filter = NewReader(ShortTimeouts());
    const std::wstring url = WithAccount(LoopbackUrl("/~basic/clip.avi"), "viewer:nope") + query;
    EXPECT_EQ(E_FAIL, LoadReader(filter.Get(), url));
    const std::wstring shown = WithAccount(LoopbackUrl("/~basic/clip.avi"), "viewer:***");
    EXPECT_EQ(capture.Messages(),
              std::vector<std::string>{
                  "URL Reader: the server refused the user name and password (HTTP status 401) (" +
                  std::string(shown.begin(), shown.end()) + ")\n"});
}

// Where WinHTTP answers Digest, the server checks the answer and the stream reads; where it
// sends none (Wine's WinHTTP), the load says so.
TEST(UrlReaderAuth, ADigestOnlyServerReadsOrTheLoadSaysWinHttpCouldNotAnswer) {
    ComScope com;
    DebugCapture capture;
    const AuthCounts before = ServerCounts();
    ComPtr<IBaseFilter> filter = NewReader(ShortTimeouts());
    const HRESULT hr =
        LoadReader(filter.Get(), WithAccount(LoopbackUrl("/~digest/clip.avi"), kAccount));
    const AuthCounts after = ServerCounts();
    if (after.digest > before.digest) {
        EXPECT_EQ(S_OK, hr);
        ExpectSpreadReads(filter.Get(), MediaBytes("clip.avi"));
    } else {
        EXPECT_EQ(E_FAIL, hr);
        EXPECT_NE(capture.Text().find("WinHTTP sent no answer to the server's Digest challenge"),
                  std::string::npos)
            << capture.Text();
        EXPECT_EQ(after.challenges - before.challenges, 2) << "asked, answered once, asked again";
    }
    ExpectNoSecret(capture);
}

}  // namespace
