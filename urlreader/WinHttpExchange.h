// HttpExchange over the platform's WinHTTP, in its synchronous mode: each call blocks the
// transfer thread that makes it, within the session's timeouts. Redirects are left to the
// transfer (so it knows where they lead, and counts them); TLS for https:// is the platform's,
// with its certificate checks. A user name and password in the URL answer a server's
// challenge (401) through WinHTTP's own Digest or Basic scheme. Closing a handle does not end
// a blocked call on every platform, which is why no one but the transfer thread ever waits on
// one.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include <atomic>
#include <memory>
#include <optional>

#include "urlreader/HttpTransfer.h"
#include "urlreader/UrlUserInfo.h"

// WinHTTP's network timeouts, in milliseconds.
struct HttpTimeouts {
    int resolve = 5000;
    int connect = 5000;
    int send = 10000;
    int response = 10000;  // for the reply's headers
    int receive = 10000;   // for each part of the body
};

// A WinHTTP session: its handle, closed once neither the launcher nor a transfer needs it.
class WinHttpSession {
public:
    // Null (after a diagnostic) when WinHttpOpen fails.
    static std::shared_ptr<WinHttpSession> Open(const HttpTimeouts& timeouts);
    ~WinHttpSession();
    WinHttpSession(const WinHttpSession&) = delete;
    WinHttpSession& operator=(const WinHttpSession&) = delete;

    HINTERNET Handle() const { return m_hSession; }
    const HttpTimeouts& Timeouts() const { return m_timeouts; }

    // Whether a server of this session took a user name and password with Basic: requests
    // that carry them then send them before being asked. Transfers share it, on their threads.
    bool BasicAccepted() const { return m_basicAccepted.load(); }
    void AcceptBasic() { m_basicAccepted.store(true); }

private:
    WinHttpSession(HINTERNET hSession, const HttpTimeouts& timeouts)
        : m_hSession(hSession), m_timeouts(timeouts) {}
    const HINTERNET m_hSession;
    const HttpTimeouts m_timeouts;
    std::atomic<bool> m_basicAccepted{false};
};

class WinHttpExchange : public HttpExchange {
public:
    explicit WinHttpExchange(std::shared_ptr<WinHttpSession> session)
        : m_session(std::move(session)) {}
    ~WinHttpExchange() override;

    bool Send(const std::wstring& url, std::uint64_t offset, std::uint64_t end, bool ranged,
              HttpReplyFields* fields, std::string* problem) override;
    long long Receive(std::uint8_t* buffer, std::size_t size, std::string* problem) override;
    bool Overran() const override { return m_overran; }

private:
    // The authentication schemes answered so far for this request, and the latest.
    struct Answered {
        DWORD tried = 0;
        DWORD last = 0;
    };

    bool SendOnce(const std::wstring& url, std::uint64_t offset, std::uint64_t end, bool ranged,
                  bool freshConnection, HttpReplyFields* fields, std::string* problem, DWORD* err);
    // After a 401: credentials set for the request to be sent again, or false with *problem.
    bool AnswerChallenge(const std::optional<UrlAccount>& account, Answered* answered,
                         std::string* problem);
    bool AuthorizationSent() const;
    void CloseRequest();
    static void CALLBACK OnSecureFailure(HINTERNET hInternet, DWORD_PTR context, DWORD status,
                                         LPVOID info, DWORD length);

    const std::shared_ptr<WinHttpSession> m_session;
    HINTERNET m_hConnect = nullptr;
    HINTERNET m_hRequest = nullptr;
    DWORD m_available = 0;  // body bytes WinHTTP holds that Receive has not taken yet
    bool m_overran = false;
    DWORD m_secureFlags = 0;  // of the request's secure-failure notice, if one came
};
