/*
 * Supplies the URL reader's tests with addresses to open, readers to drive and bytes to compare
 * with. The addresses come from base URLs in the environment, from a port that has just been
 * closed, or from UnansweredPort, whose listener never accepts. NewReader, LoadReader, OutputPin
 * and AsyncReader are the steps a test takes in that order to reach the reader's data. The
 * expected bytes come from a media file, from a computed pattern, or from a WinHTTP request that
 * bypasses the reader.
 */
#include "tests/win/urlreader/LoopbackReader.h"

#include <winsock2.h>

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "urlreader/UrlReader.h"

namespace {

// An unset or empty variable fails the test and yields an empty URL, so the caller goes on with a
// string that has no scheme.
std::wstring UrlAt(const char* variable, const std::string& path) {
    const char* base = std::getenv(variable);
    if (!base || !*base) {
        ADD_FAILURE() << variable << " is not set: run under loopback_http.py";
        return std::wstring();
    }
    const std::string url = base + path;
    // Each char is widened on its own, which is right for ASCII only: other letters must come
    // percent-encoded in the path.
    return std::wstring(url.begin(), url.end());
}

}  // namespace

std::wstring LoopbackUrl(const std::string& path) { return UrlAt("MARVOLET_HTTP_BASE", path); }

std::wstring UntrustedHttpsUrl(const std::string& path) {
    return UrlAt("MARVOLET_HTTPS_BASE", path);
}

// A port that was free a moment ago: bound, then closed again.
std::wstring ClosedPortUrl() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    // The port stays 0, so bind picks a free one and getsockname writes it back into addr.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof(addr);
    bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    // With the socket closed nobody listens on the port, so a connection is refused unless another
    // process takes the port in the meantime.
    closesocket(s);
    WSACleanup();
    return L"http://127.0.0.1:" + std::to_wstring(ntohs(addr.sin_port)) + L"/clip.avi";
}

UnansweredPort::UnansweredPort() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        ADD_FAILURE() << "WSAStartup failed";
        return;
    }
    // Set before Listen, so that the destructor balances WSAStartup even when Listen fails; m_url
    // then stays empty.
    m_started = true;
    sockaddr_in addr = {};
    if (Listen(&addr))
        m_url = L"http://127.0.0.1:" + std::to_wstring(ntohs(addr.sin_port)) + L"/clip.avi";
}

bool UnansweredPort::Listen(sockaddr_in* addr) {
    // Reads WSAGetLastError, so it has to run straight after the failing call, before another
    // socket call replaces the error.
    auto fail = [](const char* call) {
        ADD_FAILURE() << call << " failed (Error " << WSAGetLastError() << ")";
        return false;
    };
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET)
        return fail("socket");
    // Stored as soon as it exists: whichever later step fails, the destructor closes it.
    m_sockets.push_back(listener);
    addr->sin_family = AF_INET;
    addr->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof(*addr);
    if (bind(listener, reinterpret_cast<sockaddr*>(addr), sizeof(*addr)) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(addr), &len) != 0)
        return fail("bind");
    if (listen(listener, 0) != 0)
        return fail("listen");
    // More connections than a backlog of 0 holds; each waits in the system's queue or for a
    // handshake. The first must be in the queue before the client comes.
    for (int i = 0; i < 4; ++i) {
        const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (s == INVALID_SOCKET)
            return fail("socket");
        m_sockets.push_back(s);
        // A blocking connect would hang here once the queue is full; a non-blocking one returns at
        // once with WSAEWOULDBLOCK, which counts as success below.
        u_long nonBlocking = 1;
        if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0)
            return fail("ioctlsocket");
        if (connect(s, reinterpret_cast<sockaddr*>(addr), sizeof(*addr)) != 0 &&
            WSAGetLastError() != WSAEWOULDBLOCK)
            return fail("connect");
        // Only the first connection is waited for, as its socket turns writable when the handshake
        // is done. The later ones may never get that far, so waiting for them would fail the
        // setup.
        if (i == 0) {
            fd_set writable;
            FD_ZERO(&writable);
            FD_SET(s, &writable);
            timeval bound = {5, 0};
            if (select(0, nullptr, &writable, nullptr, &bound) != 1)
                return fail("the first connection's select");
        }
    }
    return true;
}

// The sockets go before WSACleanup, and the cleanup runs only if the startup succeeded.
UnansweredPort::~UnansweredPort() {
    for (const std::uintptr_t s : m_sockets)
        closesocket(static_cast<SOCKET>(s));
    if (m_started)
        WSACleanup();
}

// 1500 ms for each phase, so a test that waits for a timeout ends soon.
HttpTimeouts ShortTimeouts() {
    HttpTimeouts t;
    t.resolve = t.connect = t.send = t.response = t.receive = 1500;
    return t;
}

// Objects of the DirectShow base classes start with a reference count of zero. This query takes
// the first reference, which the returned pointer then owns.
ComPtr<IBaseFilter> NewReader(const HttpTimeouts& timeouts, const RangeStreamLimits& limits) {
    ComPtr<IBaseFilter> filter;
    auto* reader = new CUrlReader(nullptr, timeouts, limits);
    EXPECT_HRESULT_SUCCEEDED(reader->NonDelegatingQueryInterface(
        IID_IBaseFilter, reinterpret_cast<void**>(filter.GetAddressOf())));
    return filter;
}

// Hands the HRESULT back without failing the test, so that a test can also expect a load to fail.
HRESULT LoadReader(IBaseFilter* reader, const std::wstring& url) {
    ComPtr<IFileSourceFilter> source;
    const HRESULT hr = reader->QueryInterface(IID_PPV_ARGS(&source));
    if (FAILED(hr))
        return hr;
    return source->Load(url.c_str(), nullptr);
}

ComPtr<IPin> OutputPin(IBaseFilter* reader) {
    ComPtr<IPin> pin;
    EXPECT_HRESULT_SUCCEEDED(reader->FindPin(L"Output", &pin));
    return pin;
}

// The interface is asked of the output pin, not of the filter; the result is null when either
// lookup fails.
ComPtr<IAsyncReader> AsyncReader(IBaseFilter* reader) {
    ComPtr<IAsyncReader> async;
    const ComPtr<IPin> pin = OutputPin(reader);
    if (pin) {
        EXPECT_HRESULT_SUCCEEDED(pin->QueryInterface(IID_PPV_ARGS(&async)));
    }
    return async;
}

std::vector<std::uint8_t> MediaBytes(const char* name) {
    const char* dir = std::getenv("MARVOLET_MEDIA_DIR");
    std::vector<std::uint8_t> bytes;
    if (!dir) {
        ADD_FAILURE() << "MARVOLET_MEDIA_DIR is not set";
        return bytes;
    }
    // The variable holds a Unix path, and Wine shows the Unix root as drive Z:.
    const std::string path = std::string("Z:") + dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        ADD_FAILURE() << "cannot open " << path;
        return bytes;
    }
    std::uint8_t chunk[65536];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof(chunk), f)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}

// Each byte depends on its index alone, so a shorter pattern is the beginning of a longer one, and
// a range read can be checked by its offset. Byte 0 is 0; byte 1 is 2654435761 >> 13 = 324027,
// whose low byte is 187. The product is taken in 64 bits so that it does not wrap at 32.
std::vector<std::uint8_t> PatternBytes(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((static_cast<std::uint64_t>(i) * 2654435761u) >> 13);
    return bytes;
}

std::wstring WithAccount(const std::wstring& url, const std::string& userAndPassword) {
    const std::size_t host = url.find(L"://");
    if (host == std::wstring::npos) {
        ADD_FAILURE() << "not a URL";
        return url;
    }
    return url.substr(0, host + 3) + std::wstring(userAndPassword.begin(), userAndPassword.end()) +
           L"@" + url.substr(host + 3);
}

// Returns an empty string when a step before the body fails, without failing the test.
std::string LoopbackText(const std::string& path) {
    const std::wstring url = LoopbackUrl(path);
    URL_COMPONENTS parts = {};
    parts.dwStructSize = sizeof(parts);
    // A length of -1 with a null pointer asks for a pointer into url itself. Those parts are not
    // zero-terminated, hence the copies made with their lengths below.
    parts.dwHostNameLength = parts.dwUrlPathLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts))
        return std::string();
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    const std::wstring object(parts.lpszUrlPath, parts.dwUrlPathLength);
    std::string text;
    HINTERNET session = WinHttpOpen(L"test", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, 0);
    HINTERNET connect = session ? WinHttpConnect(session, host.c_str(), parts.nPort, 0) : nullptr;
    HINTERNET request =
        connect ? WinHttpOpenRequest(connect, L"GET", object.c_str(), nullptr, WINHTTP_NO_REFERER,
                                     WINHTTP_DEFAULT_ACCEPT_TYPES, 0)
                : nullptr;
    if (request &&
        WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                           0) &&
        WinHttpReceiveResponse(request, nullptr)) {
        char chunk[4096];
        DWORD got = 0;
        // A successful read of zero bytes marks the end of the body.
        while (WinHttpReadData(request, chunk, sizeof(chunk), &got) && got > 0)
            text.append(chunk, got);
    }
    // Children are closed before their parents: request, connection, session.
    for (HINTERNET handle : {request, connect, session})
        if (handle)
            WinHttpCloseHandle(handle);
    return text;
}
