/*
 * Judges a reply from its status and header strings alone, without any I/O. CheckHttpReply settles
 * redirects first, then refuses transfer codings it cannot take, then decides by status what part
 * of the stream the body is. The parsers write their result only when they return true, so a
 * caller's value survives a refusal. The icy fields, which ReadIcyHeaders fills in, must be set
 * before CheckHttpReply, which copies them into a Body reply as its live mark and warning.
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

// The body's length is the transport's: a Transfer-Encoding (WinHTTP decodes chunked only)
// overrides any Content-Length.
bool Chunked(const HttpReplyFields& fields) { return fields.transferEncoding.has_value(); }

// Returns the problem, or nothing when the body can be read. The whole value is compared, in any
// case, so "Chunked" passes but a list such as "gzip, chunked" is refused.
std::optional<std::string> CheckCoding(const HttpReplyFields& fields) {
    if (!fields.transferEncoding)
        return std::nullopt;
    std::string coding(Trim(*fields.transferEncoding));
    for (char& c : coding)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
    if (coding == "chunked")
        return std::nullopt;
    return "a body in a transfer coding other than chunked (" + coding + ")";
}

HttpReply CheckPartial(const HttpReplyFields& fields, std::uint64_t askedOffset, bool askedRange) {
    if (!askedRange)
        return Failure("a partial reply (206) to a request without a range");
    ContentRange range;
    if (!fields.contentRange || !ParseContentRange(*fields.contentRange, &range))
        return Failure("a partial reply (206) without a usable Content-Range");
    // The body has to start exactly at the byte asked for, or its bytes would be taken for those
    // of another offset.
    if (range.first != askedOffset)
        return Failure("a Content-Range that starts at " + std::to_string(range.first) + " where " +
                       std::to_string(askedOffset) + " was asked");
    // Both ends are inclusive: "bytes 100-199/1000" is 100 bytes. ParseContentRange has ensured
    // first <= last < total, so this neither wraps nor exceeds kMaxStreamLength. The range may end
    // before the total; that is not refused here.
    const std::uint64_t length = range.last - range.first + 1;
    std::uint64_t declared = 0;
    // A Content-Length is optional beside a Content-Range, but one that is sent must parse and
    // agree, unless a transfer coding overrides it.
    if (fields.contentLength && !Chunked(fields) &&
        (!ParseByteCount(*fields.contentLength, &declared) || declared != length))
        return Failure("a Content-Length that differs from its Content-Range");
    return Body(range.first, length, range.total, true);
}

}  // namespace

bool ParseByteCount(std::string_view text, std::uint64_t* value) {
    text = Trim(text);
    // The blanks are gone by now and do not count towards the 19, but leading zeros do.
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
    // Strictly longer than the unit, so that front() below has a character to read.
    if (text.size() <= kUnit.size())
        return false;
    // Setting bit 0x20 lower-cases a letter, so "Bytes" matches as well.
    for (std::size_t i = 0; i < kUnit.size(); ++i)
        if ((text[i] | 0x20) != kUnit[i])
            return false;
    text.remove_prefix(kUnit.size());
    if (text.front() != ' ')
        return false;
    // In "bytes 0-99/1000" the first dash and the first slash cut out 0, 99 and 1000. A further
    // dash or slash ends up inside one of the numbers, where ParseByteCount refuses it, as it does
    // a "*".
    const std::size_t dash = text.find('-');
    const std::size_t slash = text.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash)
        return false;
    ContentRange r;
    if (!ParseByteCount(text.substr(0, dash), &r.first) ||
        !ParseByteCount(text.substr(dash + 1, slash - dash - 1), &r.last) ||
        !ParseByteCount(text.substr(slash + 1), &r.total))
        return false;
    // This also refuses a total of 0, since no last byte can lie below it.
    if (r.first > r.last || r.last >= r.total)
        return false;
    *range = r;
    return true;
}

void ReadIcyHeaders(std::string_view raw, HttpReplyFields* fields) {
    const auto named = [](std::string_view name, std::string_view lowerName) {
        if (name.size() != lowerName.size())
            return false;
        for (std::size_t i = 0; i < name.size(); ++i)
            if ((name[i] >= 'A' && name[i] <= 'Z' ? name[i] + 0x20 : name[i]) != lowerName[i])
                return false;
        return true;
    };
    while (!raw.empty()) {
        // The last line may lack its line feed: find then gives npos, substr takes all that is
        // left, and raw becomes empty, which ends the loop.
        const std::size_t eol = raw.find('\n');
        const std::string_view line = raw.substr(0, eol);
        raw = eol == std::string_view::npos ? std::string_view() : raw.substr(eol + 1);
        const std::size_t colon = line.find(':');
        // A line without a colon, such as the status line, is no header and is passed over.
        if (colon == std::string_view::npos)
            continue;
        const std::string_view name = Trim(line.substr(0, colon));
        if (name.size() < 4 || !named(name.substr(0, 4), "icy-"))
            continue;
        // One header whose name starts with "icy-" is enough, whatever its value.
        fields->icy = true;
        if (named(name, "icy-metaint")) {
            std::string_view value = Trim(line.substr(colon + 1));
            // Trim removes only blanks and tabs, so the carriage return before the line feed is
            // taken off here, and then the blanks that stood before it.
            if (!value.empty() && value.back() == '\r')
                value = Trim(value.substr(0, value.size() - 1));
            // Kept as text, since it is only quoted in a warning. If the header is repeated, the
            // last one counts.
            fields->icyMetaint = std::string(value);
        }
    }
}

bool ParseUnsatisfiedRange(std::string_view text, std::uint64_t* total) {
    text = Trim(text);
    constexpr std::string_view kUnit = "bytes */";
    if (text.size() <= kUnit.size())
        return false;
    // Only the letters are compared in any case. Folding the space, '*' and '/' too would let
    // control characters match them: a NUL with bit 0x20 set is a space.
    for (std::size_t i = 0; i < kUnit.size(); ++i)
        if ((kUnit[i] >= 'a' ? text[i] | 0x20 : text[i]) != kUnit[i])
            return false;
    return ParseByteCount(text.substr(kUnit.size()), total);
}

HttpReply CheckHttpReply(const HttpReplyFields& fields, std::uint64_t askedOffset,
                         bool askedRange) {
    if (IsRedirect(fields.status)) {
        // A Location of nothing but blanks counts as missing.
        if (!fields.location || Trim(*fields.location).empty())
            return Failure("a redirect (" + std::to_string(fields.status) + ") without Location");
        HttpReply reply;
        reply.kind = HttpReply::Kind::Redirect;
        reply.location = std::string(Trim(*fields.location));
        return reply;
    }
    // Only these two statuses lead to a body that is read, so for others the transfer coding does
    // not matter.
    if (fields.status == 200 || fields.status == 206) {
        if (const std::optional<std::string> problem = CheckCoding(fields))
            return Failure(*problem);
    }
    HttpReply reply;
    if (fields.status == 206) {
        reply = CheckPartial(fields, askedOffset, askedRange);
    } else if (fields.status == 200) {
        // A 200 is the stream from byte 0 even when a range from further on was asked. That is not
        // refused here: bodyOffset is then 0, and the caller has to compare it with the offset it
        // wanted.
        std::uint64_t length = 0;
        // Here the zero lengths mean unknown, not empty; lengthKnown tells the two apart.
        if (!fields.contentLength || Chunked(fields)) {
            reply = Body(0, 0, 0, false);
            reply.lengthKnown = false;
        } else if (!ParseByteCount(*fields.contentLength, &length)) {
            return Failure("a reply with an unusable Content-Length");
        } else {
            reply = Body(0, length, length, false);
        }
    } else if (fields.status == 416) {
        // Not even byte 0 is there: the stream is empty, as a Content-Range must then say.
        std::uint64_t total = 0;
        if (!askedRange || askedOffset != 0 ||
            (fields.contentRange &&
             (!ParseUnsatisfiedRange(*fields.contentRange, &total) || total)))
            return Failure("HTTP status 416: the range from " + std::to_string(askedOffset) +
                           " is past the end");
        reply = Body(0, 0, 0, true);
    } else {
        return Failure("HTTP status " + std::to_string(fields.status));
    }
    // CheckPartial may have turned the 206 into a Failure, which goes back as it is.
    if (reply.kind != HttpReply::Kind::Body)
        return reply;
    reply.live = fields.icy;
    if (fields.icyMetaint)
        reply.warning = "the server mixes metadata into the stream (icy-metaint " +
                        std::string(Trim(*fields.icyMetaint)) + ") though none was asked";
    return reply;
}
