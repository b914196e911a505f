// HttpExchange over the platform's WinHTTP, in its synchronous mode: each call blocks the
// transfer thread that makes it, within the session's timeouts. Redirects are left to the
// transfer (so it knows where they lead, and counts them); TLS for https:// is the platform's,
// with its certificate checks. Closing a handle does not end a blocked call on every platform,
// which is why no one but the transfer thread ever waits on one.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include <memory>

#include "urlreader/HttpTransfer.h"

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

private:
    WinHttpSession(HINTERNET hSession, const HttpTimeouts& timeouts)
        : m_hSession(hSession), m_timeouts(timeouts) {}
    const HINTERNET m_hSession;
    const HttpTimeouts m_timeouts;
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
    bool SendOnce(const std::wstring& url, std::uint64_t offset, std::uint64_t end, bool ranged,
                  bool freshConnection, HttpReplyFields* fields, std::string* problem, DWORD* err);
    void CloseRequest();

    const std::shared_ptr<WinHttpSession> m_session;
    HINTERNET m_hConnect = nullptr;
    HINTERNET m_hRequest = nullptr;
    DWORD m_available = 0;  // body bytes WinHTTP holds that Receive has not taken yet
    bool m_overran = false;
};
