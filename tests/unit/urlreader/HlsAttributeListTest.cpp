/*
 * Pins down how attribute values in playlist tags are read, first through the free parsing
 * functions and then through a parsed list that looks values up by name. Each reader must take a
 * value whole or refuse it, and a refused number leaves its output as it was. The list's readers
 * tell an absent attribute from one in the wrong form, and report the latter with a problem text
 * that begins with its name.
 */
#include "urlreader/HlsAttributeList.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

TEST(HlsAttributeValues, NumbersAreReadAsTheirDigitsSayOrRefused) {
    const struct {
        const char* text;
        bool ok;
        std::uint64_t value;
    } integers[] = {
        {"0", true, 0},
        {"007", true, 7},
        {"18446744073709551615", true, UINT64_MAX},
        {"18446744073709551616", false, 0},
        {"99999999999999999999", false, 0},
        {"", false, 0},
        {"+1", false, 0},
        {"-1", false, 0},
        {"1 ", false, 0},
        {"0x10", false, 0},
    };
    for (const auto& c : integers) {
        // A value that no row expects, so a parser that writes its output before refusing is
        // caught.
        std::uint64_t value = 12345;
        EXPECT_EQ(ParseHlsDecimalInteger(c.text, &value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 12345u) << c.text;
    }
    const struct {
        const char* text;
        bool ok;
        std::int64_t thousandths;
    } decimals[] = {
        {"10", true, 10000},     {"1.5", true, 1500},    {".5", true, 500},
        {"5.", true, 5000},      {"0.0009", true, 0},    {"2.9999", true, 2999},
        {"1000", true, 1000000}, {"1000.001", false, 0}, {".", false, 0},
        {"", false, 0},          {"1.2.3", false, 0},    {"-1", false, 0},
        {"1e3", false, 0},       {" 1", false, 0},       {"1,5", false, 0},
    };
    for (const auto& c : decimals) {
        std::int64_t units = -1;
        // Scale 1000 with a limit of 1000000 in scaled units. "2.9999" gives 2999, since digits
        // past the third are cut and not rounded; "1000" lands on the limit and passes, while
        // "1000.001" would be 1000001 and is refused.
        EXPECT_EQ(ParseHlsDecimalScaled(c.text, 1000, 1000000, &units), c.ok) << c.text;
        EXPECT_EQ(units, c.ok ? c.thousandths : -1) << c.text;
    }
    const struct {
        const char* text;
        std::vector<std::uint8_t> bytes;  // empty: refused
    } hex[] = {
        {"0x00", {0}}, {"0X0aFf", {0x0A, 0xFF}},
        {"0x", {}},    {"0x0", {}},
        {"00ff", {}},  {"0xg0", {}},
        {"0x0 ", {}},
    };
    for (const auto& c : hex) {
        // Starts empty, so comparing it with the row's empty vector also shows that a refused text
        // such as "0x0", with its odd digit, leaves no bytes behind.
        std::vector<std::uint8_t> bytes;
        EXPECT_EQ(ParseHlsHexSequence(c.text, &bytes), !c.bytes.empty()) << c.text;
        EXPECT_EQ(bytes, c.bytes) << c.text;
    }
}

TEST(HlsAttributeList, ValuesAreTakenOnlyInTheFormTheTagAsksFor) {
    HlsAttributeList list;
    std::string problem;
    // WIDE and CAPS are there to fail later: a width of 65536 and a capital X are accepted while
    // the list is split, and refused only when read as a resolution.
    const std::string text =
        "BANDWIDTH=1280000,CODECS=\"avc1.4d401e,mp4a.40.2\",RESOLUTION=1920x1080,"
        "IV=0x0102,TYPE=AUDIO,EMPTY=\"\",FRAME-RATE=23.976,WIDE=65536x1,CAPS=1920X1080";
    ASSERT_TRUE(list.Parse(text, &problem)) << problem;

    std::uint64_t n = 0;
    EXPECT_EQ(list.Integer("BANDWIDTH", &n, &problem), HlsAttr::Ok);
    EXPECT_EQ(n, 1280000u);
    std::string_view s;
    EXPECT_EQ(list.Quoted("CODECS", &s, &problem), HlsAttr::Ok);
    EXPECT_EQ(s, "avc1.4d401e,mp4a.40.2");  // a comma inside quotes does not end it
    EXPECT_EQ(list.Quoted("EMPTY", &s, &problem), HlsAttr::Ok);
    EXPECT_EQ(s, "");
    EXPECT_EQ(list.Enumerated("TYPE", &s, &problem), HlsAttr::Ok);
    EXPECT_EQ(s, "AUDIO");
    unsigned w = 0, h = 0;
    EXPECT_EQ(list.Resolution("RESOLUTION", &w, &h, &problem), HlsAttr::Ok);
    // Both numbers in one comparison: 1920 * 10000 + 1080 is 19201080.
    EXPECT_EQ(w * 10000 + h, 19201080u);
    std::int64_t rate = 0;
    EXPECT_EQ(list.Decimal("FRAME-RATE", &rate, &problem), HlsAttr::Ok);
    // The list gives decimals in thousandths, so 23.976 comes back as the whole number 23976.
    EXPECT_EQ(rate, 23976);
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(list.Hex("IV", &bytes, &problem), HlsAttr::Ok);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2}));

    // Absent, and present in another form: the problem names the attribute and the form.
    EXPECT_EQ(list.Integer("AVERAGE-BANDWIDTH", &n, &problem), HlsAttr::Absent);
    // The readers differ in their output parameters, so each row wraps its call in a lambda that
    // takes just the problem string. The outputs are shared captures and are not looked at again.
    const struct {
        std::function<HlsAttr(std::string*)> read;
        const char* problem;
    } wrong[] = {
        {[&](std::string* p) { return list.Integer("CODECS", &n, p); },
         "CODECS must not be quoted"},
        {[&](std::string* p) { return list.Quoted("BANDWIDTH", &s, p); },
         "BANDWIDTH is not a quoted string"},
        {[&](std::string* p) { return list.Integer("TYPE", &n, p); },
         "TYPE is not a decimal integer"},
        {[&](std::string* p) { return list.Resolution("WIDE", &w, &h, p); },
         "WIDE is not WIDTHxHEIGHT"},
        {[&](std::string* p) { return list.Resolution("CAPS", &w, &h, p); },
         "CAPS is not WIDTHxHEIGHT"},
        {[&](std::string* p) { return list.Hex("TYPE", &bytes, p); },
         "TYPE is not a hexadecimal sequence"},
        {[&](std::string* p) { return list.Decimal("RESOLUTION", &rate, p); },
         "RESOLUTION is not a decimal number"},
    };
    for (const auto& c : wrong) {
        std::string why;
        EXPECT_EQ(c.read(&why), HlsAttr::Bad) << c.problem;
        // Position 0 means the problem has to begin with the expected words; more text may follow
        // them.
        EXPECT_EQ(why.find(c.problem), 0u) << why;
    }
}

}  // namespace
