#include "urlreader/WinHttpExchange.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

const wchar_t kUserAgent[] = L"Marvolet URL Reader/1.0";

// WinHTTP holds this much of a body when bytes come faster than they are taken; they are
// then taken kBurst at a time, which is all a stalled server can hold back.
constexpr DWORD kPouring = 8192;
constexpr std::size_t kBurst = 32 * 1024;

// Why a TLS connection was refused, from WinHTTP's error or, where it sends them, the flags
// of its secure-failure notice; empty when neither says.
std::string TlsReasons(DWORD err, DWORD flags) {
    static const struct {
        DWORD flag;
        DWORD error;
        const char* reason;
    } kReasons[] = {
        {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, ERROR_WINHTTP_SECURE_INVALID_CA,
         "the server's certificate is not from a trusted authority"},
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID, ERROR_WINHTTP_SECURE_CERT_CN_INVALID,
         "the server's certificate is for another host name"},
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID, ERROR_WINHTTP_SECURE_CERT_DATE_INVALID,
         "the server's certificate has expired or is not valid yet"},
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED, ERROR_WINHTTP_SECURE_CERT_REVOKED,
         "the server's certificate was revoked"},
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED, ERROR_WINHTTP_SECURE_CERT_REV_FAILED,
         "the server's certificate could not be checked for revocation"},
        {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT, ERROR_WINHTTP_SECURE_INVALID_CERT,
         "the server's certificate is not valid"},
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE, ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE,
         "the server's certificate is not for a server"},
    };
    std::string reasons;
    for (const auto& r : kReasons)
        if ((flags & r.flag) || err == r.error)
            reasons += (reasons.empty() ? "" : "; ") + std::string(r.reason);
    return reasons;
}

// "Call() failed (Error n: meaning)" for the errors a stream meets most; secureFlags are those
// of the request's secure-failure notice.
std::string Problem(const char* call, DWORD err, DWORD secureFlags = 0) {
    std::string meaning;
    switch (err) {
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:
        meaning = ": timed out";
        break;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        meaning = ": host name not found";
        break;
    case ERROR_WINHTTP_CANNOT_CONNECT:
        meaning = ": cannot connect";
        break;
    case ERROR_WINHTTP_CONNECTION_ERROR:
        meaning = ": connection reset or closed";
        break;
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
        meaning = ": not an HTTP reply";
        break;
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE: {
        const std::string reasons = TlsReasons(err, secureFlags);
        meaning = reasons.empty() ? ": TLS certificate or handshake refused" : ": TLS: " + reasons;
        break;
    }
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
    case ERROR_WINHTTP_INVALID_URL:
        meaning = ": not a usable URL";
        break;
    default:
        break;
    }
    return std::string(call) + "() failed (Error " + std::to_string(err) + meaning + ")";
}

// A header's value as ASCII (anything else becomes '?', which no parser accepts; line ends
// stay), or none.
std::optional<std::string> QueryHeader(HINTERNET hRequest, DWORD info) {
    DWORD bytes = 0;
    WinHttpQueryHeaders(hRequest, info, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                        &bytes, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes == 0 || bytes > 65536)
        return std::nullopt;
    std::vector<wchar_t> value(bytes / sizeof(wchar_t) + 1);
    if (!WinHttpQueryHeaders(hRequest, info, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &bytes,
                             WINHTTP_NO_HEADER_INDEX))
        return std::nullopt;
    std::string text;
    for (std::size_t i = 0; i < bytes / sizeof(wchar_t); ++i)
        text += (value[i] >= 0x20 && value[i] < 0x7F) || value[i] == L'\r' || value[i] == L'\n'
                    ? static_cast<char>(value[i])
                    : '?';
    return text;
}

}  // namespace

std::shared_ptr<WinHttpSession> WinHttpSession::Open(const HttpTimeouts& t) {
    HINTERNET hSession = WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                     WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (!hSession) {
        OutputDebugStringA(
            ("URL Reader: " + Problem("WinHttpOpen", GetLastError()) + "\n").c_str());
        return nullptr;
    }
    if (!WinHttpSetTimeouts(hSession, t.resolve, t.connect, t.send, t.receive)) {
        const DWORD err = GetLastError();
        WinHttpCloseHandle(hSession);
        OutputDebugStringA(("URL Reader: " + Problem("WinHttpSetTimeouts", err) + "\n").c_str());
        return nullptr;
    }
    return std::shared_ptr<WinHttpSession>(new WinHttpSession(hSession, t));
}

WinHttpSession::~WinHttpSession() { WinHttpCloseHandle(m_hSession); }

WinHttpExchange::~WinHttpExchange() { CloseRequest(); }

void WinHttpExchange::CloseRequest() {
    if (m_hRequest)
        WinHttpCloseHandle(m_hRequest);
    if (m_hConnect)
        WinHttpCloseHandle(m_hConnect);
    m_hRequest = nullptr;
    m_hConnect = nullptr;
    m_available = 0;
    m_overran = false;
    m_secureFlags = 0;
}

bool WinHttpExchange::Send(const std::wstring& url, std::uint64_t offset, std::uint64_t end,
                           bool ranged, HttpReplyFields* fields, std::string* problem) {
    // A connection kept alive from an earlier reply may be dead, or hold the surplus of a
    // body longer than its server declared (WinHTTP may share such connections across
    // sessions): the request goes once more, on a connection of its own.
    DWORD err = 0;
    if (SendOnce(url, offset, end, ranged, false, fields, problem, &err))
        return true;
    if (err != ERROR_WINHTTP_INVALID_SERVER_RESPONSE && err != ERROR_WINHTTP_CONNECTION_ERROR)
        return false;
    *fields = HttpReplyFields{};
    return SendOnce(url, offset, end, ranged, true, fields, problem, &err);
}

bool WinHttpExchange::SendOnce(const std::wstring& url, std::uint64_t offset, std::uint64_t end,
                               bool ranged, bool freshConnection, HttpReplyFields* fields,
                               std::string* problem, DWORD* err) {
    CloseRequest();
    auto fail = [&](const char* call) {
        *err = GetLastError();
        *problem = Problem(call, *err, m_secureFlags);
        return false;
    };
    // The user information is taken out here, by the rule its masking follows, so that the
    // platform's parser sees the host this code names in diagnostics.
    const std::optional<UrlAccount> account = AccountOf(url);
    const std::wstring bare = WithoutUserInfo(url);
    URL_COMPONENTS parts = {};
    parts.dwStructSize = sizeof(parts);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(bare.c_str(), static_cast<DWORD>(bare.size()), 0, &parts))
        return fail("WinHttpCrackUrl");
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
        *problem = "not an http or https URL";
        return false;
    }
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring object(parts.lpszUrlPath, parts.dwUrlPathLength);
    // The fragment never goes to the server.
    const std::wstring extra(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    object += extra.substr(0, extra.find(L'#'));
    if (object.empty())
        object = L"/";

    m_hConnect = WinHttpConnect(m_session->Handle(), host.c_str(), parts.nPort, 0);
    if (!m_hConnect)
        return fail("WinHttpConnect");
    const DWORD flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
    m_hRequest = WinHttpOpenRequest(m_hConnect, L"GET", object.c_str(), nullptr, WINHTTP_NO_REFERER,
                                    WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
    if (!m_hRequest)
        return fail("WinHttpOpenRequest");
    DWORD disabled = WINHTTP_DISABLE_REDIRECTS | (freshConnection ? WINHTTP_DISABLE_KEEP_ALIVE : 0);
    DWORD responseTimeout = static_cast<DWORD>(m_session->Timeouts().response);
    if (!WinHttpSetOption(m_hRequest, WINHTTP_OPTION_DISABLE_FEATURE, &disabled,
                          sizeof(disabled)) ||
        !WinHttpSetOption(m_hRequest, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseTimeout,
                          sizeof(responseTimeout)))
        return fail("WinHttpSetOption");
    // Why a certificate was refused comes only through a status notice, in the synchronous
    // mode too, on this thread while the request is sent.
    DWORD_PTR self = reinterpret_cast<DWORD_PTR>(this);
    if (!WinHttpSetOption(m_hRequest, WINHTTP_OPTION_CONTEXT_VALUE, &self, sizeof(self)))
        return fail("WinHttpSetOption");
    if (WinHttpSetStatusCallback(m_hRequest, &WinHttpExchange::OnSecureFailure,
                                 WINHTTP_CALLBACK_FLAG_SECURE_FAILURE,
                                 0) == WINHTTP_INVALID_STATUS_CALLBACK)
        return fail("WinHttpSetStatusCallback");
    std::wstring headers;
    if (ranged)
        headers = L"Range: bytes=" + std::to_wstring(offset) + L"-" +
                  (end ? std::to_wstring(end - 1) : std::wstring()) + L"\r\n";
    // Once a server took Basic, later requests send it at once instead of meeting a challenge
    // each.
    Answered answered;
    if (account && m_session->BasicAccepted()) {
        if (!WinHttpSetCredentials(m_hRequest, WINHTTP_AUTH_TARGET_SERVER,
                                   WINHTTP_AUTH_SCHEME_BASIC, account->user.c_str(),
                                   account->password.c_str(), nullptr))
            return fail("WinHttpSetCredentials");
        answered.tried = answered.last = WINHTTP_AUTH_SCHEME_BASIC;
    }
    DWORD status = 0;
    for (;;) {
        if (!WinHttpSendRequest(
                m_hRequest, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                static_cast<DWORD>(headers.size()), WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
            return fail("WinHttpSendRequest");
        if (!WinHttpReceiveResponse(m_hRequest, nullptr))
            return fail("WinHttpReceiveResponse");
        DWORD size = sizeof(status);
        if (!WinHttpQueryHeaders(m_hRequest, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                                 WINHTTP_NO_HEADER_INDEX))
            return fail("WinHttpQueryHeaders");
        if (status != HTTP_STATUS_DENIED)
            break;
        if (!AnswerChallenge(account, &answered, problem)) {
            *err = 0;
            return false;
        }
    }
    if (answered.last == WINHTTP_AUTH_SCHEME_BASIC)
        m_session->AcceptBasic();
    fields->status = status;
    fields->contentLength = QueryHeader(m_hRequest, WINHTTP_QUERY_CONTENT_LENGTH);
    fields->contentRange = QueryHeader(m_hRequest, WINHTTP_QUERY_CONTENT_RANGE);
    fields->location = QueryHeader(m_hRequest, WINHTTP_QUERY_LOCATION);
    fields->transferEncoding = QueryHeader(m_hRequest, WINHTTP_QUERY_TRANSFER_ENCODING);
    if (const std::optional<std::string> raw =
            QueryHeader(m_hRequest, WINHTTP_QUERY_RAW_HEADERS_CRLF))
        ReadIcyHeaders(*raw, fields);
    return true;
}

// Digest before Basic, which sends the password itself; each scheme once. A scheme whose
// answer WinHTTP did not send (it may list schemes it cannot answer) gives way to the next.
bool WinHttpExchange::AnswerChallenge(const std::optional<UrlAccount>& account, Answered* answered,
                                      std::string* problem) {
    if (!account) {
        *problem =
            "the server asks for a user name and password (HTTP status 401), and the URL "
            "gives none";
        return false;
    }
    if (answered->last && AuthorizationSent()) {
        *problem = "the server refused the user name and password (HTTP status 401)";
        return false;
    }
    // A challenge without a scheme WinHTTP reads fails the query: no scheme to answer.
    DWORD supported = 0;
    DWORD first = 0;
    DWORD target = WINHTTP_AUTH_TARGET_SERVER;
    if (!WinHttpQueryAuthSchemes(m_hRequest, &supported, &first, &target))
        supported = 0;
    const DWORD left = supported & ~answered->tried;
    const DWORD scheme = (left & WINHTTP_AUTH_SCHEME_DIGEST)  ? WINHTTP_AUTH_SCHEME_DIGEST
                         : (left & WINHTTP_AUTH_SCHEME_BASIC) ? WINHTTP_AUTH_SCHEME_BASIC
                                                              : 0;
    if (!scheme) {
        *problem = answered->last == WINHTTP_AUTH_SCHEME_DIGEST
                       ? "WinHTTP sent no answer to the server's Digest challenge (HTTP status 401)"
                   : answered->last
                       ? "WinHTTP sent no answer to the server's Basic challenge (HTTP status 401)"
                       : "the server asks for a scheme other than Digest or Basic (HTTP status "
                         "401)";
        return false;
    }
    if (!WinHttpSetCredentials(m_hRequest, target, scheme, account->user.c_str(),
                               account->password.c_str(), nullptr)) {
        *problem = Problem("WinHttpSetCredentials", GetLastError());
        return false;
    }
    answered->tried |= scheme;
    answered->last = scheme;
    return true;
}

// Whether the request just sent carried an Authorization header; its value is never read.
bool WinHttpExchange::AuthorizationSent() const {
    DWORD bytes = 0;
    WinHttpQueryHeaders(
        m_hRequest, WINHTTP_QUERY_AUTHORIZATION | WINHTTP_QUERY_FLAG_REQUEST_HEADERS,
        WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &bytes, WINHTTP_NO_HEADER_INDEX);
    return GetLastError() == ERROR_INSUFFICIENT_BUFFER;
}

void CALLBACK WinHttpExchange::OnSecureFailure(HINTERNET, DWORD_PTR context, DWORD status,
                                               LPVOID info, DWORD length) {
    auto* self = reinterpret_cast<WinHttpExchange*>(context);
    if (self && status == WINHTTP_CALLBACK_STATUS_SECURE_FAILURE && info && length >= sizeof(DWORD))
        self->m_secureFlags = *static_cast<const DWORD*>(info);
}

// WinHttpReadData waits until it has all it was asked for. While bytes trickle in it is asked
// only for what WinHttpQueryDataAvailable says is there, so a slow or stalled server does not
// hold back bytes that already came; while they pour in (WinHTTP's buffer is full) it is
// asked for a burst at once, since each call is a round trip through the system here.
long long WinHttpExchange::Receive(std::uint8_t* buffer, std::size_t size, std::string* problem) {
    if (!m_hRequest) {
        *problem = "no request";
        return -1;
    }
    if (m_available == 0) {
        if (!WinHttpQueryDataAvailable(m_hRequest, &m_available)) {
            *problem = Problem("WinHttpQueryDataAvailable", GetLastError());
            m_available = 0;
            return -1;
        }
        if (m_available == 0)
            return 0;
    }
    m_overran = m_available > size;
    const DWORD want = static_cast<DWORD>(
        std::min<std::size_t>(size, m_available >= kPouring ? kBurst : m_available));
    DWORD got = 0;
    if (!WinHttpReadData(m_hRequest, buffer, want, &got)) {
        *problem = Problem("WinHttpReadData", GetLastError());
        return -1;
    }
    m_available = got < m_available ? m_available - got : 0;
    return got;
}
