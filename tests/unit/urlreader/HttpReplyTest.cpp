/*
 * Checks how the headers of an HTTP reply are judged against what was asked. CheckHttpReply takes
 * the header fields, the offset asked for and whether a range was asked, and answers with a body,
 * a redirect or a failure. ReadIcyHeaders adds what it finds in a raw header block to those
 * fields, so it has to run before the check. ParseContentRange and ParseByteCount are tested on
 * their own for limits and malformed text, and the last test feeds them cut and altered values.
 */
#include "urlreader/HttpReply.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using Kind = HttpReply::Kind;

// Which columns count depends on the expected kind: the three numbers and unknownLength are
// compared for bodies alone, the problem text for failures alone. In the other rows they are
// filler.
struct ReplyCase {
    const char* what;
    HttpReplyFields fields;
    std::uint64_t askedOffset;
    // Kept apart from the offset because offset 0 can be asked for with or without a range. Status
    // 416 without a Content-Range is an empty body in the first case and a failure in the second.
    bool askedRange;
    Kind kind;
    // Where the body starts in the stream, how many bytes it has, and the size of the whole
    // stream. "bytes 96-999/1000" gives 96, 999 - 96 + 1 = 904, and 1000.
    std::uint64_t offset, length, total;  // for bodies
    const char* problem;                  // a part of the failure's text
    // Last and with a default, so that the rows with a known length can leave it out.
    bool unknownLength = false;           // a body without a length
};

// An absent header is nullopt, which differs from one that is present with the value "0". The
// length has no default, so each row has to say whether it is there.
HttpReplyFields Fields(unsigned status, std::optional<std::string> length,
                       std::optional<std::string> range = std::nullopt,
                       std::optional<std::string> location = std::nullopt) {
    HttpReplyFields f;
    f.status = status;
    f.contentLength = std::move(length);
    f.contentRange = std::move(range);
    f.location = std::move(location);
    return f;
}

// Takes the fields by value and returns them, so it can wrap a Fields call inside a table row.
HttpReplyFields Coded(HttpReplyFields f, std::string coding) {
    f.transferEncoding = std::move(coding);
    return f;
}

TEST(HttpReplyCheck, BodiesRedirectsAndFailuresByTheirHeaders) {
    // With chunked coding the Content-Length doesn't count: "1000" on a 200 leaves the length
    // unknown, and "5" on a 206 gives way to "bytes 0-9/10", which makes 10 bytes. Without chunked
    // coding the two headers must agree, so 11 against the same range fails. A range must also
    // start where it was asked to: 97 for 96 is refused, but one that ends early is accepted.
    const ReplyCase cases[] = {
        {"whole body", Fields(200, "1000"), 0, false, Kind::Body, 0, 1000, 1000, ""},
        {"range ignored: the body starts at 0", Fields(200, "1000"), 4096, true, Kind::Body, 0,
         1000, 1000, ""},
        {"range answered", Fields(206, "904", "bytes 96-999/1000"), 96, true, Kind::Body, 96, 904,
         1000, ""},
        {"range answered, no Content-Length", Fields(206, std::nullopt, "bytes 0-9/10"), 0, true,
         Kind::Body, 0, 10, 10, ""},
        {"range answered in part", Fields(206, "100", "bytes 0-99/1000"), 0, true, Kind::Body, 0,
         100, 1000, ""},
        {"unit in capitals", Fields(206, "1", "BYTES 5-5/6"), 5, true, Kind::Body, 5, 1, 6, ""},
        {"empty body", Fields(200, "0"), 0, false, Kind::Body, 0, 0, 0, ""},
        {"redirect", Fields(302, "0", std::nullopt, " /next "), 0, true, Kind::Redirect, 0, 0, 0,
         ""},
        {"redirect without Location", Fields(301, "0"), 0, true, Kind::Failure, 0, 0, 0,
         "without Location"},
        {"not found", Fields(404, "11"), 0, true, Kind::Failure, 0, 0, 0, "HTTP status 404"},
        {"server error", Fields(500, "0"), 0, true, Kind::Failure, 0, 0, 0, "HTTP status 500"},
        {"past the end", Fields(416, "0", "bytes */10"), 10, true, Kind::Failure, 0, 0, 0, "416"},
        {"nothing from 0: an empty stream", Fields(416, "0", "bytes */0"), 0, true, Kind::Body, 0,
         0, 0, ""},
        {"nothing from 0, no Content-Range", Fields(416, "0"), 0, true, Kind::Body, 0, 0, 0, ""},
        {"nothing from 0 of a longer stream", Fields(416, "0", "bytes */10"), 0, true,
         Kind::Failure, 0, 0, 0, "416"},
        {"nothing from 0 without a range asked", Fields(416, "0"), 0, false, Kind::Failure, 0, 0, 0,
         "416"},
        {"no length: ended by the connection", Fields(200, std::nullopt), 0, false, Kind::Body, 0,
         0, 0, "", true},
        {"no length, range ignored", Fields(200, std::nullopt), 4096, true, Kind::Body, 0, 0, 0, "",
         true},
        {"chunked: its length is the chunks'", Coded(Fields(200, "1000"), " Chunked "), 0, false,
         Kind::Body, 0, 0, 0, "", true},
        {"chunked range", Coded(Fields(206, "5", "bytes 0-9/10"), "chunked"), 0, true, Kind::Body,
         0, 10, 10, ""},
        {"another transfer coding", Coded(Fields(200, std::nullopt), "gzip, chunked"), 0, false,
         Kind::Failure, 0, 0, 0, "other than chunked (gzip, chunked)"},
        {"length not a number", Fields(200, "12x"), 0, false, Kind::Failure, 0, 0, 0,
         "unusable Content-Length"},
        {"negative length", Fields(200, "-1"), 0, false, Kind::Failure, 0, 0, 0, "unusable"},
        {"length beyond the limit", Fields(200, "922337203686"), 0, false, Kind::Failure, 0, 0, 0,
         "unusable"},
        {"range from elsewhere", Fields(206, "903", "bytes 97-999/1000"), 96, true, Kind::Failure,
         0, 0, 0, "starts at 97 where 96"},
        {"range without Content-Range", Fields(206, "10"), 0, true, Kind::Failure, 0, 0, 0,
         "Content-Range"},
        {"range with unknown total", Fields(206, "10", "bytes 0-9/*"), 0, true, Kind::Failure, 0, 0,
         0, "Content-Range"},
        {"range disagreeing with its length", Fields(206, "11", "bytes 0-9/10"), 0, true,
         Kind::Failure, 0, 0, 0, "differs"},
        {"range nobody asked for", Fields(206, "10", "bytes 0-9/10"), 0, false, Kind::Failure, 0, 0,
         0, "without a range"},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.what);
        const HttpReply r = CheckHttpReply(c.fields, c.askedOffset, c.askedRange);
        // ASSERT, because the checks below pick the members to compare by the expected kind and
        // would mislead if the actual one differed.
        ASSERT_EQ(r.kind, c.kind) << r.problem;
        if (c.kind == Kind::Body) {
            EXPECT_EQ(r.bodyOffset, c.offset);
            EXPECT_EQ(r.bodyLength, c.length);
            EXPECT_EQ(r.totalLength, c.total);
            EXPECT_EQ(r.lengthKnown, !c.unknownLength);
            // A 416 reply that counts as a body is the empty stream asked for from 0, and it is
            // marked partial like a 206. A 200 is not, even when a range was asked for, because
            // its body starts at 0.
            EXPECT_EQ(r.partial, c.fields.status == 206 || c.fields.status == 416);
        } else if (c.kind == Kind::Redirect) {
            // The redirect row gives " /next ", so this also checks that the blanks around the
            // value are dropped.
            EXPECT_EQ(r.location, "/next");
        } else {
            EXPECT_NE(r.problem.find(c.problem), std::string::npos) << r.problem;
        }
    }
}

// Radio servers announce themselves with icy- headers; one that mixes metadata into the
// stream unasked (icy-metaint) is played, with a warning.
TEST(HttpReplyCheck, IcyHeadersMarkALiveStream) {
    struct Case {
        const char* raw;
        bool icy;
        std::optional<std::string> metaint;
    };
    // A header counts by the start of its name, in either case: "ICY-MetaInt : 16000 " gives
    // "16000", without the blanks. "X-icy-name", the value "icy-server" and a bare "icy" line
    // don't mark the stream. Lines may end in a plain line feed, and the last one may have no
    // ending.
    const Case cases[] = {
        {"HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-name: Radio\r\nicy-br: 128\r\n\r\n",
         true, std::nullopt},
        {"HTTP/1.1 200 OK\r\nICY-MetaInt : 16000 \r\n\r\n", true, "16000"},
        {"HTTP/1.1 200 OK\nicy-metaint:8192", true, "8192"},
        {"HTTP/1.1 200 OK\r\nX-icy-name: no\r\nServer: icy-server\r\nicy\r\n\r\n", false,
         std::nullopt},
        {"", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        HttpReplyFields fields = Fields(200, std::nullopt);
        ReadIcyHeaders(c.raw, &fields);
        EXPECT_EQ(fields.icy, c.icy);
        EXPECT_EQ(fields.icyMetaint, c.metaint);
        const HttpReply reply = CheckHttpReply(fields, 0, true);
        ASSERT_EQ(reply.kind, Kind::Body);
        EXPECT_EQ(reply.live, c.icy);
        // Compares two truths, so it works both ways: with a metaint the warning must hold
        // "icy-metaint " and its value, and without one that name must not appear in the warning.
        EXPECT_EQ(reply.warning.find("icy-metaint " + c.metaint.value_or("")) != std::string::npos,
                  c.metaint.has_value())
            << reply.warning;
    }
}

TEST(HttpReplyParse, ContentRangeTakesOnlyWellFormedOrderedValues) {
    struct Case {
        const char* text;
        bool ok;
        // Rows that expect a refusal leave these out; they are then zero and not compared.
        std::uint64_t first, last, total;
    };
    // The last position is inclusive and must stay below the total: 0-9 fits into 10 bytes but not
    // into 9. The third row has the largest total allowed, with the last position one below it.
    const Case cases[] = {
        {"bytes 0-0/1", true, 0, 0, 1},
        {"  bytes 10-19/20\t", true, 10, 19, 20},
        {"bytes 0-922337203684/922337203685", true, 0, 922337203684, 922337203685},
        {"bytes 0-9/9", false},                     // last past the end
        {"bytes 9-8/10", false},                    // backwards
        {"bytes 0-9/", false},                      // no total
        {"bytes -9/10", false},                     // suffix form is a request's, never a reply's
        {"bytes 0-9-10/20", false},                 // two dashes
        {"bytes=0-9/10", false},                    // a request's spelling
        {"bits 0-9/10", false},                     // another unit
        {"bytes", false},                           // nothing after the unit
        {"bytes 0-99999999999999999999/1", false},  // overflow
        {"bytes 0x0-9/10", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ContentRange r;
        ASSERT_EQ(ParseContentRange(c.text, &r), c.ok);
        if (c.ok) {
            EXPECT_EQ(r.first, c.first);
            EXPECT_EQ(r.last, c.last);
            EXPECT_EQ(r.total, c.total);
        }
    }
}

TEST(HttpReplyParse, ByteCountsAreDigitsWithinTheLimitAndLeaveTheValueOnFailure) {
    struct Case {
        const char* text;
        bool ok;
        std::uint64_t value;
    };
    const Case cases[] = {
        {"0", true, 0},
        {" 42 ", true, 42},
        {"922337203685", true, kMaxStreamLength},
        {"922337203686", false, 0},
        {"18446744073709551616", false, 0},  // 2^64: 20 digits
        {"+1", false, 0},
        {"1 2", false, 0},
        {"", false, 0},
        {"  ", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // No row expects 7, so a parser that wrote to the output before refusing, even a zero,
        // would be noticed below.
        std::uint64_t value = 7;
        ASSERT_EQ(ParseByteCount(c.text, &value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : 7u);
    }
}

// Every prefix and every one-byte change of well-formed values must be judged without a
// crash or an out-of-bounds read (the sanitizers watch).
TEST(HttpReplyParse, DamagedHeadersAreRefusedSafely) {
    const std::string good[] = {"bytes 100-199/1000", "1000"};
    for (const std::string& text : good) {
        // Runs up to and including the full size, so both the empty view and the whole text are
        // tried. The results are not compared, because a prefix can be well formed itself: "100"
        // cut from "1000" is a good count.
        for (std::size_t n = 0; n <= text.size(); ++n) {
            ContentRange r;
            std::uint64_t v;
            ParseContentRange(std::string_view(text.data(), n), &r);
            ParseByteCount(std::string_view(text.data(), n), &v);
        }
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Covers each byte value, zero included, which a std::string carries like any other
            // because it keeps its own length.
            for (int b = 0; b < 256; ++b) {
                std::string damaged = text;
                damaged[i] = static_cast<char>(b);
                HttpReplyFields f = Fields(206, damaged, damaged);
                const HttpReply reply = CheckHttpReply(f, 100, true);
                if (reply.kind == Kind::Body) {
                    EXPECT_LE(reply.bodyOffset + reply.bodyLength, reply.totalLength);
                }
            }
        }
    }
}

}  // namespace
