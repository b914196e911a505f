// Judging a server's reply before its body is read: which part of the stream the body is,
// how long the whole stream is, or why the reply cannot be used. Every field comes from the
// network, so each is parsed strictly (digits only, no overflow) and checked against what was
// asked. No platform types: the host tests and fuzzers call it directly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The reply's status and the header values that matter, as sent (absent when not sent).
struct HttpReplyFields {
    unsigned status = 0;
    std::optional<std::string> contentLength;
    std::optional<std::string> contentRange;
    std::optional<std::string> location;
    std::optional<std::string> transferEncoding;
    // Internet radio servers announce themselves with icy- headers (icy-name, icy-br...).
    bool icy = false;
    std::optional<std::string> icyMetaint;
};

struct HttpReply {
    enum class Kind { Body, Redirect, Failure };
    Kind kind = Kind::Failure;
    // Body: the absolute offset of its first byte, its length, and the stream's length.
    std::uint64_t bodyOffset = 0;
    std::uint64_t bodyLength = 0;
    std::uint64_t totalLength = 0;
    bool partial = false;  // a 206 that answered the range asked
    // False for a 200 without a length (ended by closing the connection, or chunked): the
    // stream from its start, as long as the body turns out to be; both lengths are then 0.
    bool lengthKnown = true;
    bool live = false;     // announced as a live stream (icy- headers)
    std::string warning;   // Body: a fault of the server's that does not stop the stream
    std::string location;  // Redirect: the Location value, still to be resolved
    std::string problem;   // Failure: what is wrong with the reply, for the diagnostic
};

// Offsets and lengths of remote streams stop here, so that byte offsets times 10,000,000
// (the sample times of the async reader) still fit a signed 64-bit value.
constexpr std::uint64_t kMaxStreamLength = 922337203685ull;

// A decimal count: digits only (optional blanks around them), at most kMaxStreamLength.
bool ParseByteCount(std::string_view text, std::uint64_t* value);

// "bytes FIRST-LAST/TOTAL" with FIRST <= LAST < TOTAL; "*" as the total is refused.
struct ContentRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::uint64_t total = 0;
};
bool ParseContentRange(std::string_view text, ContentRange* range);

// The icy- headers among a reply's raw header lines ("Name: value" separated by CRLF).
void ReadIcyHeaders(std::string_view rawHeaders, HttpReplyFields* fields);

// "bytes */TOTAL", a 416's Content-Range.
bool ParseUnsatisfiedRange(std::string_view text, std::uint64_t* total);

// The reply to a GET whose body was asked from askedOffset (with a Range header from there to
// the end when askedRange, from 0 without one). A 416 to a range from 0 is an empty stream:
// no byte at all is there to answer it.
HttpReply CheckHttpReply(const HttpReplyFields& fields, std::uint64_t askedOffset, bool askedRange);
