// The URL reader's judgement of a server's reply: status and header values from the input,
// with the offset and range the request asked, and raw header lines for the icy- headers. An
// accepted body must be the part of the stream that was asked for, within the length the
// server stated, or the stream from its start when no length (or a chunked one) is given;
// numbers must be read as the digits say. Redirect targets are resolved against a base from
// the input.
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

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
    return out;
}

// The icy- headers as the raw lines say: any line whose name starts so, and the last
// icy-metaint's value.
void CheckIcy(const std::string& raw) {
    HttpReplyFields fields;
    ReadIcyHeaders(raw, &fields);
    bool icy = false;
    std::optional<std::string> metaint;
    std::string_view rest = raw;
    while (!rest.empty()) {
        const std::size_t eol = rest.find('\n');
        const std::string_view line = rest.substr(0, eol);
        rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string name = Lower(Trimmed(line.substr(0, colon)));
        if (name.rfind("icy-", 0) != 0)
            continue;
        icy = true;
        if (name == "icy-metaint") {
            std::string_view value = Trimmed(line.substr(colon + 1));
            if (!value.empty() && value.back() == '\r')
                value = Trimmed(value.substr(0, value.size() - 1));
            metaint = std::string(value);
        }
    }
    FUZZ_CHECK(fields.icy == icy);
    FUZZ_CHECK(fields.icyMetaint == metaint);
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
    FUZZ_CHECK(fields.status == 200 || fields.status == 206 || fields.status == 416);
    FUZZ_CHECK(reply.totalLength <= kMaxStreamLength);
    FUZZ_CHECK(reply.bodyOffset + reply.bodyLength <= reply.totalLength);
    FUZZ_CHECK(reply.live == fields.icy);
    FUZZ_CHECK(reply.warning.empty() == !fields.icyMetaint);
    const bool chunked = fields.transferEncoding.has_value();
    uint64_t declared = 0;
    const bool hasLength = fields.contentLength && ParseByteCount(*fields.contentLength, &declared);
    if (fields.status == 416) {
        // Nothing from 0 on: an empty stream, whose Content-Range, if any, says so.
        uint64_t total = 1;
        FUZZ_CHECK(askedRange && askedOffset == 0 && reply.partial && reply.lengthKnown);
        FUZZ_CHECK(reply.bodyLength == 0 && reply.totalLength == 0);
        FUZZ_CHECK(!fields.contentRange ||
                   (ParseUnsatisfiedRange(*fields.contentRange, &total) && total == 0));
        return true;
    }
    // The only transfer coding of a body taken is chunked, whose length is the chunks'.
    FUZZ_CHECK(!chunked || Lower(Trimmed(*fields.transferEncoding)) == "chunked");
    if (fields.status == 200) {
        // The whole stream from its start: as long as stated, or of a length its end gives.
        FUZZ_CHECK(!reply.partial && reply.bodyOffset == 0);
        if (!fields.contentLength || chunked) {
            FUZZ_CHECK(!reply.lengthKnown && reply.bodyLength == 0 && reply.totalLength == 0);
            return true;
        }
        FUZZ_CHECK(reply.lengthKnown && hasLength);
        FUZZ_CHECK(reply.bodyLength == declared && reply.totalLength == declared);
        return true;
    }
    // A range reply: only to a range asked, from the offset asked, as long as its range says.
    ContentRange range;
    FUZZ_CHECK(askedRange && reply.partial && reply.bodyOffset == askedOffset);
    FUZZ_CHECK(fields.contentRange && ParseContentRange(*fields.contentRange, &range));
    FUZZ_CHECK(reply.bodyLength == range.last - range.first + 1 && reply.bodyLength > 0);
    FUZZ_CHECK(reply.totalLength == range.total && reply.lengthKnown);
    FUZZ_CHECK(!fields.contentLength || chunked || (hasLength && declared == reply.bodyLength));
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
    const std::string coding = in.Text(kSeparator);
    const std::string raw = in.Text(0);  // header lines: may hold the separator
    if (present & 1)
        fields.contentLength = length;
    if (present & 2)
        fields.contentRange = range;
    if (present & 4)
        fields.location = location;
    if (present & 16)
        fields.transferEncoding = coding;
    ReadIcyHeaders(raw, &fields);

    CheckCount(length);
    CheckRange(range);
    CheckIcy(raw);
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
               const std::string& range, const std::string& location, const std::string& base,
               const std::string& coding = "", const std::string& raw = "") {
    FuzzBytes input{status, present};
    PutLE(input, offset, 8);
    for (const std::string* text : {&length, &range, &location, &base, &coding}) {
        input.insert(input.end(), text->begin(), text->end());
        input.push_back(kSeparator);
    }
    input.insert(input.end(), raw.begin(), raw.end());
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
        Seed(0, 0, 0, "", "", "", "", "", "HTTP/1.0 200 OK\r\nicy-name: Radio\r\nicy-br: 128\r\n"),
        Seed(0, 1 | 16, 0, "1000", "", "", "", " Chunked", "ICY-MetaInt: 16000\r\n"),
        Refused(Seed(0, 16 | 8, 0, "", "", "", "", "gzip, chunked", "")),  // a coding not ours
        Seed(7, 2 | 8, 0, "0", "bytes */0", "", "", "", ""),
        Seed(7, 8, 0, "0", "", "", "", "", ""),
    };
}

}  // namespace

const FuzzTarget& HttpReplyTarget() {
    static const FuzzTarget target{"http_reply",
                                   Run,
                                   Seeds,
                                   {0, 1, 2, 6},
                                   {"bytes ",
                                    "-",
                                    "/",
                                    "*",
                                    " ",
                                    "\t",
                                    "922337203685",
                                    "922337203686",
                                    "18446744073709551615",
                                    "0000000000000000000001",
                                    "http://",
                                    "https://",
                                    "//",
                                    "../",
                                    "./",
                                    "?",
                                    "#",
                                    "@",
                                    ":",
                                    "bytes */",
                                    "chunked",
                                    "\r\n",
                                    "icy-",
                                    "icy-metaint:",
                                    "ICY-"},
                                   20240617};
    return target;
}
