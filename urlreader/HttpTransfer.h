// One transfer's life on its thread: the GET (following redirects), the reply's check, and
// the body's bytes into the stream until it ends, fails or is abandoned; a connection that
// breaks is opened again as the stream decides (RangeTransfer::Lost). The HTTP stack is
// behind HttpExchange: WinHTTP in the filter, a scripted server in the host tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "urlreader/HttpReply.h"

class RangeTransfer;

// One request and its reply at a time. Each call may block on the network, within the
// exchange's own timeouts.
class HttpExchange {
public:
    virtual ~HttpExchange() = default;
    // Sends GET url, with "Range: bytes=offset-" ("bytes=offset-(end-1)" when end is not 0)
    // when ranged, and reads the reply's status and headers. False with *problem when that
    // fails. Any earlier reply is dropped.
    virtual bool Send(const std::wstring& url, std::uint64_t offset, std::uint64_t end, bool ranged,
                      HttpReplyFields* fields, std::string* problem) = 0;
    // Waits for body bytes and copies at most size of them: the count, 0 at the body's end,
    // or -1 with *problem.
    virtual long long Receive(std::uint8_t* buffer, std::size_t size, std::string* problem) = 0;
    // Whether more body bytes were waiting than the last Receive was allowed to take.
    virtual bool Overran() const = 0;
};

// Redirects followed before a transfer gives up.
constexpr int kMaxRedirects = 10;

void RunHttpTransfer(RangeTransfer& transfer, HttpExchange& exchange, std::uint8_t* buffer,
                     std::size_t bufferSize);
