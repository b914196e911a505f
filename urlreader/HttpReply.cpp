/*
 * Turns a reply's status and headers into one verdict: a body with its place in the stream, a
 * redirect target, or a failure with its reason. CheckHttpReply branches on the status and hands a
 * 206 to CheckPartial, which parses the range and cross-checks the length. The parsers write their
 * output only on success, so a rejected header leaves the caller's value as it was. No state is
 * kept between calls.
 */
#include "urlreader/HttpReply.h"

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool IsRedirect(unsigned status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

HttpReply Failure(std::string problem) {
    HttpReply reply;
    reply.kind = HttpReply::Kind::Failure;
    reply.problem = std::move(problem);
    return reply;
}

HttpReply Body(std::uint64_t offset, std::uint64_t length, std::uint64_t total, bool partial) {
    HttpReply reply;
    reply.kind = HttpReply::Kind::Body;
    reply.bodyOffset = offset;
    reply.bodyLength = length;
    reply.totalLength = total;
    reply.partial = partial;
    return reply;
}

// Accepts a range that ends earlier than asked, but not one that starts elsewhere, since its bytes
// would belong to another part of the stream.
HttpReply CheckPartial(const HttpReplyFields& fields, std::uint64_t askedOffset, bool askedRange) {
    if (!askedRange)
        return Failure("a partial reply (206) to a request without a range");
    ContentRange range;
    if (!fields.contentRange || !ParseContentRange(*fields.contentRange, &range))
        return Failure("a partial reply (206) without a usable Content-Range");
    if (range.first != askedOffset)
        return Failure("a Content-Range that starts at " + std::to_string(range.first) + " where " +
                       std::to_string(askedOffset) + " was asked");
    // Both ends are inclusive: 500-999/1000 gives 999 - 500 + 1 = 500. The subtraction cannot
    // wrap, because ParseContentRange has refused first > last.
    const std::uint64_t length = range.last - range.first + 1;
    std::uint64_t declared = 0;
    // Content-Length is optional here; when sent, it must parse and match the range.
    if (fields.contentLength &&
        (!ParseByteCount(*fields.contentLength, &declared) || declared != length))
        return Failure("a Content-Length that differs from its Content-Range");
    return Body(range.first, length, range.total, true);
}

}  // namespace

bool ParseByteCount(std::string_view text, std::uint64_t* value) {
    text = Trim(text);
    // The largest 19-digit number is below 2^64, so the check against kMaxStreamLength can wait
    // until after the loop. Leading zeros count toward the 19.
    if (text.empty() || text.size() > 19)
        return false;
    std::uint64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');  // 19 digits cannot overflow
    }
    if (n > kMaxStreamLength)
        return false;
    *value = n;
    return true;
}

bool ParseContentRange(std::string_view text, ContentRange* range) {
    text = Trim(text);
    constexpr std::string_view kUnit = "bytes";
    if (text.size() <= kUnit.size())
        return false;
    // Setting bit 0x20 makes the match ignore case, so "Bytes" passes too.
    for (std::size_t i = 0; i < kUnit.size(); ++i)
        if ((text[i] | 0x20) != kUnit[i])
            return false;
    text.remove_prefix(kUnit.size());
    if (text.front() != ' ')
        return false;
    // For " 0-499/1000" the dash is at 2 and the slash at 6, giving 0, 499 and 1000;
    // ParseByteCount trims the leading blank.
    const std::size_t dash = text.find('-');
    const std::size_t slash = text.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash)
        return false;
    ContentRange r;
    if (!ParseByteCount(text.substr(0, dash), &r.first) ||
        !ParseByteCount(text.substr(dash + 1, slash - dash - 1), &r.last) ||
        !ParseByteCount(text.substr(slash + 1), &r.total))
        return false;
    if (r.first > r.last || r.last >= r.total)
        return false;
    *range = r;
    return true;
}

HttpReply CheckHttpReply(const HttpReplyFields& fields, std::uint64_t askedOffset,
                         bool askedRange) {
    if (IsRedirect(fields.status)) {
        if (!fields.location || Trim(*fields.location).empty())
            return Failure("a redirect (" + std::to_string(fields.status) + ") without Location");
        HttpReply reply;
        reply.kind = HttpReply::Kind::Redirect;
        reply.location = std::string(Trim(*fields.location));
        return reply;
    }
    if (fields.status == 206)
        return CheckPartial(fields, askedOffset, askedRange);
    // A 200 carries the whole stream, so the body starts at 0 even when askedOffset was not 0;
    // whoever takes the reply must go by bodyOffset.
    if (fields.status == 200) {
        std::uint64_t length = 0;
        if (!fields.contentLength)
            return Failure("a reply without Content-Length");
        if (!ParseByteCount(*fields.contentLength, &length))
            return Failure("a reply with an unusable Content-Length");
        return Body(0, length, length, false);
    }
    if (fields.status == 416)
        return Failure("HTTP status 416: the range from " + std::to_string(askedOffset) +
                       " is past the end");
    return Failure("HTTP status " + std::to_string(fields.status));
}
