// The URL reader's judgement of a server's reply: status and header values from the input,
// with the offset and range the request asked. An accepted body must be the part of the
// stream that was asked for, within the length the server stated; numbers must be read as
// the digits say. Redirect targets are resolved against a base from the input.
#include <string>

#include "tests/fuzz/FuzzTargets.h"
#include "urlreader/HttpReply.h"
#include "urlreader/HttpUrl.h"

namespace {

constexpr uint8_t kSeparator = '\n';

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The count that the digits give, or false for anything else or a count past the limit.
bool DecimalCount(std::string_view text, uint64_t* value) {
    text = Trimmed(text);
    if (text.empty())
        return false;
    uint64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        if (n > (kMaxStreamLength - static_cast<uint64_t>(c - '0')) / 10)
            return false;
        n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    *value = n;
    return true;
}

void CheckCount(const std::string& text) {
    uint64_t parsed = 0;
    uint64_t expected = 0;
    const bool ok = ParseByteCount(text, &parsed);
    const bool digits = DecimalCount(text, &expected);
    // More than 19 characters may be refused even when they are leading zeros.
    FUZZ_CHECK(ok == digits || (digits && Trimmed(text).size() > 19));
    if (ok)
        FUZZ_CHECK(parsed == expected && parsed <= kMaxStreamLength);
}

void CheckRange(const std::string& text) {
    ContentRange range;
    if (!ParseContentRange(text, &range))
        return;
    FUZZ_CHECK(range.first <= range.last && range.last < range.total &&
               range.total <= kMaxStreamLength);
    // The unit, a blank, then the three counts in the order the text gives them.
    const std::string_view t = Trimmed(text);
    FUZZ_CHECK(t.size() > 6 && t[5] == ' ');
    uint64_t first = 0;
    FUZZ_CHECK(DecimalCount(t.substr(5, t.find('-') - 5), &first) && first == range.first);
}

// Whether the reply was taken (a body or a redirect).
bool CheckReply(const HttpReplyFields& fields, uint64_t askedOffset, bool askedRange) {
    const HttpReply reply = CheckHttpReply(fields, askedOffset, askedRange);
    switch (reply.kind) {
    case HttpReply::Kind::Failure:
        FUZZ_CHECK(!reply.problem.empty());
        return false;
    case HttpReply::Kind::Redirect:
        FUZZ_CHECK(fields.status >= 300 && fields.status < 400 && fields.location);
        FUZZ_CHECK(!reply.location.empty() && reply.location == Trimmed(*fields.location));
        return true;
    case HttpReply::Kind::Body:
        break;
    }
    FUZZ_CHECK(fields.status == 200 || fields.status == 206);
    FUZZ_CHECK(reply.totalLength <= kMaxStreamLength);
    FUZZ_CHECK(reply.bodyOffset + reply.bodyLength <= reply.totalLength);
    uint64_t declared = 0;
    const bool hasLength = fields.contentLength && ParseByteCount(*fields.contentLength, &declared);
    if (fields.status == 200) {
        // The whole stream from its start, as long as stated.
        FUZZ_CHECK(!reply.partial && reply.bodyOffset == 0 && hasLength);
        FUZZ_CHECK(reply.bodyLength == declared && reply.totalLength == declared);
        return true;
    }
    // A range reply: only to a range asked, from the offset asked, as long as its range says.
    ContentRange range;
    FUZZ_CHECK(askedRange && reply.partial && reply.bodyOffset == askedOffset);
    FUZZ_CHECK(fields.contentRange && ParseContentRange(*fields.contentRange, &range));
    FUZZ_CHECK(reply.bodyLength == range.last - range.first + 1 && reply.bodyLength > 0);
    FUZZ_CHECK(reply.totalLength == range.total);
    FUZZ_CHECK(!fields.contentLength || (hasLength && declared == reply.bodyLength));
    return true;
}

std::wstring Wide(const std::string& s) {
    std::wstring w;
    for (const char c : s)
        w.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return w;
}

// "scheme://authority" of an http(s) URL whose authority is not empty; empty otherwise.
std::string Origin(const std::string& url) {
    if (!IsHttpUrl(Wide(url)))
        return std::string();
    const size_t authority = url.find("://") + 3;
    const size_t end = url.find_first_of("/?#", authority);
    return end == authority || authority == url.size() ? std::string() : url.substr(0, end);
}

bool Https(const std::string& url) {
    return url.size() >= 8 && (url[4] | 0x20) == 's' && url[5] == ':';
}

void CheckRedirect(const std::string& base, const std::string& location) {
    std::string problem;
    const std::wstring resolved = ResolveRedirect(Wide(base), Wide(location), &problem);
    // Where the target is plain to see, it must be taken: an http(s) URL with a host, unless
    // it goes from https down to http; a path or query on a base with a host.
    const std::string origin = Origin(location);
    const bool absolute = !origin.empty() && (!Https(base) || Https(location));
    const bool relative = !Origin(base).empty() && !location.empty() &&
                          (location[0] == '?' || (location[0] == '/' && location[1] != '/'));
    if (resolved.empty()) {
        FUZZ_CHECK(!problem.empty());
        FUZZ_CHECK(!absolute && !relative);
        return;
    }
    const std::string narrow(resolved.begin(), resolved.end());
    if (absolute)
        FUZZ_CHECK(narrow.compare(0, origin.size(), origin) == 0);
    if (relative)
        FUZZ_CHECK(narrow.compare(0, Origin(base).size(), Origin(base)) == 0);
    FUZZ_CHECK(IsHttpUrl(resolved));
    FUZZ_CHECK(resolved.find(L'#') == std::wstring::npos);
    // Never from https down to plain http.
    FUZZ_CHECK(!Https(base) || !IsHttpUrl(Wide(base)) || Https(narrow));
    const std::string shown = UrlForDiagnostics(resolved);
    FUZZ_CHECK(shown.size() <= resolved.size() + 8);
}

bool Run(const uint8_t* data, size_t size) {
    FuzzReader in(data, size);
    static const unsigned kStatuses[] = {200, 206, 301, 302, 303, 307, 308, 416, 404, 0};
    const uint8_t statusCode = in.U8();
    HttpReplyFields fields;
    fields.status =
        statusCode < 200 ? kStatuses[statusCode % std::size(kStatuses)] : statusCode * 3u;
    const uint8_t present = in.U8();
    const uint64_t askedOffset = in.U64() % (kMaxStreamLength + 2);
    const bool askedRange = (present & 8) != 0;
    const std::string length = in.Text(kSeparator);
    const std::string range = in.Text(kSeparator);
    const std::string location = in.Text(kSeparator);
    const std::string base = in.Text(kSeparator);
    if (present & 1)
        fields.contentLength = length;
    if (present & 2)
        fields.contentRange = range;
    if (present & 4)
        fields.location = location;

    CheckCount(length);
    CheckRange(range);
    const bool taken = CheckReply(fields, askedOffset, askedRange);
    // The same range asked from where it says it starts, so that it is taken when it holds,
    // and must be when nothing else is stated.
    ContentRange parsed;
    if (ParseContentRange(range, &parsed)) {
        fields.status = 206;
        CheckReply(fields, parsed.first, true);
        HttpReplyFields plain;
        plain.status = 206;
        plain.contentRange = range;
        FUZZ_CHECK(CheckReply(plain, parsed.first, true));
    }
    CheckRedirect(base, location);
    return taken;
}

FuzzBytes Seed(uint8_t status, uint8_t present, uint64_t offset, const std::string& length,
               const std::string& range, const std::string& location, const std::string& base) {
    FuzzBytes input{status, present};
    PutLE(input, offset, 8);
    for (const std::string* text : {&length, &range, &location, &base}) {
        input.insert(input.end(), text->begin(), text->end());
        input.push_back(kSeparator);
    }
    return input;
}

std::vector<FuzzSeed> Seeds() {
    return {
        Seed(0, 1, 0, "12345", "", "", "http://example.org/a/b"),
        Seed(1, 1 | 2 | 8, 1000, "24", "bytes 1000-1023/5000", "", ""),
        Seed(1, 2 | 8, 0, "", " bytes 0-0/1 ", "", ""),
        Seed(3, 4, 0, "", "", "../c/d?x#frag", "http://user:pw@example.org/a/b/c"),
        Seed(4, 4, 0, "", "", "http://plain.example/", "https://secure.example/x"),
        Seed(4, 4, 0, "", "", "HTTPS://secure.example/y", "http://plain.example/x"),
        Seed(5, 4, 0, "", "", "//other.example:8080/p", "https://example.org/"),
        Refused(Seed(7, 0, 7, "", "", "", "")),  // 416
        Seed(0, 1, 0, "922337203685", "", "?q", "HTTPS://EXAMPLE.ORG"),
    };
}

}  // namespace

const FuzzTarget& HttpReplyTarget() {
    static const FuzzTarget target{
        "http_reply",
        Run,
        Seeds,
        {0, 1, 2, 6},
        {"bytes ", "-", "/", "*", " ", "\t", "922337203685", "922337203686", "18446744073709551615",
         "0000000000000000000001", "http://", "https://", "//", "../", "./", "?", "#", "@", ":"},
        20240617};
    return target;
}
