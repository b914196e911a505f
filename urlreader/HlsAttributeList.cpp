/*
 * Splits the text into views of names and values in one pass, and converts a value only when a
 * getter asks for it. The typed getters go through Take, which finds the name and checks the
 * quoting, and then through a number or hex parser where plain text is not enough. An absent
 * attribute leaves *problem alone, so a caller can tell an optional attribute from a malformed
 * one.
 */
#include "urlreader/HlsAttributeList.h"

#include <algorithm>
#include <cstddef>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsNameChar(char c) { return (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '-'; }

// Gives 0 to 15, or -1 for anything else, so the caller can refuse a pair with a sign test.
int HexValue(char c) {
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string Named(std::string_view name, const char* what) {
    return std::string(name) + " " + what;
}

}  // namespace

bool ParseHlsDecimalInteger(std::string_view text, std::uint64_t* value) {
    // 2^64 - 1 has 20 digits, so longer text is refused, even when only leading zeros make it
    // longer.
    if (text.empty() || text.size() > 20)
        return false;
    std::uint64_t n = 0;
    for (const char c : text) {
        if (!IsDigit(c))
            return false;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests for overflow before it happens: after 1844674407370955161 a final 5 still fits,
        // but for a 6 the quotient is 1844674407370955160 and the number is refused.
        if (n > (UINT64_MAX - digit) / 10)
            return false;
        n = n * 10 + digit;
    }
    *value = n;
    return true;
}

// Whole part and fraction are summed separately in units of 1/scale: "9.97" at scale 1000 gives
// 9000 + 900 + 70 = 9970. The scale has to be a positive power of ten for the decimal places to
// divide evenly.
bool ParseHlsDecimalScaled(std::string_view text, std::int64_t scale, std::int64_t limit,
                           std::int64_t* units) {
    const std::size_t dot = text.find('.');
    // Without a dot, find gives npos and substr takes the whole text.
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction =
        dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    // One side may be empty, as in ".5" or "3.", but not both.
    if (whole.empty() && fraction.empty())
        return false;
    std::int64_t n = 0;
    for (const char c : whole) {
        // The largest whole part that stays within limit once multiplied, which keeps n *= scale
        // from overflowing.
        const std::int64_t most = limit / scale;
        if (!IsDigit(c) || n > most / 10 || n * 10 + (c - '0') > most)
            return false;
        n = n * 10 + (c - '0');
    }
    n *= scale;
    std::int64_t fractionUnits = 0;
    std::int64_t place = scale;
    for (const char c : fraction) {
        if (!IsDigit(c))
            return false;
        // place reaches 0 past the scale's precision, so later digits are still checked but add
        // nothing: "1.2349" at scale 1000 gives 1234.
        place /= 10;
        fractionUnits += (c - '0') * place;
    }
    // Compared by subtraction, so the sum is formed only when it fits; n is already no more than
    // limit.
    if (fractionUnits > limit - n)
        return false;
    *units = n + fractionUnits;
    return true;
}

bool ParseHlsHexSequence(std::string_view text, std::vector<std::uint8_t>* bytes) {
    // The shortest form is the prefix and one pair of digits; | 0x20 turns 'X' into 'x'.
    if (text.size() < 4 || text.size() % 2 != 0 || text[0] != '0' || (text[1] | 0x20) != 'x')
        return false;
    // Filled apart from *bytes, so a bad digit further on leaves the caller's vector unchanged.
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 2 - 1);
    for (std::size_t i = 2; i < text.size(); i += 2) {
        const int high = HexValue(text[i]);
        const int low = HexValue(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        out.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    *bytes = std::move(out);
    return true;
}

// Each turn of the loop starts at a name and ends at the end of the text or just past a comma.
// After a false, the list may still hold the attributes read before the problem, so the getters
// are for use after a true only.
bool HlsAttributeList::Parse(std::string_view text, std::string* problem) {
    m_attributes.clear();
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t eq = text.find('=', at);
        if (eq == std::string_view::npos || eq == at) {
            *problem = "an attribute without a name and '='";
            return false;
        }
        const std::string_view name = text.substr(at, eq - at);
        for (const char c : name) {
            if (!IsNameChar(c)) {
                *problem = "an attribute name other than upper-case letters, digits and '-'";
                return false;
            }
        }
        // The new attribute is not stored yet, so a match is an earlier one of the same name.
        if (Find(name)) {
            *problem = Named(name, "given twice");
            return false;
        }
        at = eq + 1;
        Attribute attribute{name, {}, false};
        if (at < text.size() && text[at] == '"') {
            // The value runs to the next quote, with no escapes, so commas inside it do not split
            // it: NAME="a,b" is one attribute.
            const std::size_t close = text.find('"', at + 1);
            if (close == std::string_view::npos) {
                *problem = Named(name, "has no closing quote");
                return false;
            }
            attribute.value = text.substr(at + 1, close - at - 1);
            attribute.quoted = true;
            at = close + 1;
        } else {
            // The last attribute has no comma after it; min turns npos into the end of the text.
            const std::size_t end = std::min(text.find(',', at), text.size());
            attribute.value = text.substr(at, end - at);
            for (const char c : attribute.value) {
                if (c == '"' || c == ' ' || c == '\t') {
                    *problem = Named(name, "has a quote or a blank in an unquoted value");
                    return false;
                }
            }
            // Only unquoted values must have text: NAME="" passes as an empty quoted string.
            if (attribute.value.empty()) {
                *problem = Named(name, "has no value");
                return false;
            }
            at = end;
        }
        m_attributes.push_back(attribute);
        if (at == text.size())
            break;
        // Refuses a trailing comma ("A=1,") and also text between a closing quote and the comma.
        if (text[at] != ',' || at + 1 == text.size()) {
            *problem = Named(name, "is not followed by a comma and another attribute");
            return false;
        }
        ++at;
    }
    // Only empty text gets here with nothing stored, since each turn of the loop adds an attribute
    // or returns.
    if (m_attributes.empty()) {
        *problem = "an empty attribute list";
        return false;
    }
    return true;
}

// The pointer is good until the next Parse, which refills the vector.
const HlsAttributeList::Attribute* HlsAttributeList::Find(std::string_view name) const {
    for (const Attribute& attribute : m_attributes)
        if (attribute.name == name)
            return &attribute;
    return nullptr;
}

bool HlsAttributeList::Has(std::string_view name) const { return Find(name) != nullptr; }

HlsAttr HlsAttributeList::Take(std::string_view name, bool wantQuoted, const Attribute** attribute,
                               std::string* problem) const {
    *attribute = Find(name);
    if (!*attribute)
        return HlsAttr::Absent;
    if ((*attribute)->quoted != wantQuoted) {
        *problem = Named(name, wantQuoted ? "is not a quoted string" : "must not be quoted");
        return HlsAttr::Bad;
    }
    return HlsAttr::Ok;
}

HlsAttr HlsAttributeList::Integer(std::string_view name, std::uint64_t* value,
                                  std::string* problem) const {
    const Attribute* a = nullptr;
    const HlsAttr taken = Take(name, false, &a, problem);
    if (taken != HlsAttr::Ok)
        return taken;
    if (!ParseHlsDecimalInteger(a->value, value)) {
        *problem = Named(name, "is not a decimal integer below 2^64");
        return HlsAttr::Bad;
    }
    return HlsAttr::Ok;
}

// The view points into the text given to Parse and must not be used after that text is gone.
HlsAttr HlsAttributeList::Quoted(std::string_view name, std::string_view* value,
                                 std::string* problem) const {
    const Attribute* a = nullptr;
    const HlsAttr taken = Take(name, true, &a, problem);
    if (taken == HlsAttr::Ok)
        *value = a->value;
    return taken;
}

// Checks only that the value is unquoted; comparing it with the names a tag allows is up to the
// caller.
HlsAttr HlsAttributeList::Enumerated(std::string_view name, std::string_view* value,
                                     std::string* problem) const {
    const Attribute* a = nullptr;
    const HlsAttr taken = Take(name, false, &a, problem);
    if (taken == HlsAttr::Ok)
        *value = a->value;
    return taken;
}

HlsAttr HlsAttributeList::Hex(std::string_view name, std::vector<std::uint8_t>* bytes,
                              std::string* problem) const {
    const Attribute* a = nullptr;
    const HlsAttr taken = Take(name, false, &a, problem);
    if (taken != HlsAttr::Ok)
        return taken;
    if (!ParseHlsHexSequence(a->value, bytes)) {
        *problem = Named(name, "is not a hexadecimal sequence 0x...");
        return HlsAttr::Bad;
    }
    return HlsAttr::Ok;
}

HlsAttr HlsAttributeList::Resolution(std::string_view name, unsigned* width, unsigned* height,
                                     std::string* problem) const {
    const Attribute* a = nullptr;
    const HlsAttr taken = Take(name, false, &a, problem);
    if (taken != HlsAttr::Ok)
        return taken;
    const std::size_t x = a->value.find('x');
    std::uint64_t w = 0;
    std::uint64_t h = 0;
    // Far past any picture, so that width times height cannot overflow.
    constexpr std::uint64_t kMaxSide = 65535;
    // The npos test comes first, as x + 1 would otherwise wrap to 0. "1280x720" splits at the
    // first 'x' into 1280 and 720; a second 'x' would fall into the height and fail there as a
    // non-digit.
    if (x == std::string_view::npos || !ParseHlsDecimalInteger(a->value.substr(0, x), &w) ||
        !ParseHlsDecimalInteger(a->value.substr(x + 1), &h) || w > kMaxSide || h > kMaxSide) {
        *problem = Named(name, "is not WIDTHxHEIGHT with sides up to 65535");
        return HlsAttr::Bad;
    }
    *width = static_cast<unsigned>(w);
    *height = static_cast<unsigned>(h);
    return HlsAttr::Ok;
}

HlsAttr HlsAttributeList::Decimal(std::string_view name, std::int64_t* thousandths,
                                  std::string* problem) const {
    const Attribute* a = nullptr;
    const HlsAttr taken = Take(name, false, &a, problem);
    if (taken != HlsAttr::Ok)
        return taken;
    // "29.97" becomes 29970. With half the range as the limit, two results can be added without
    // overflow.
    if (!ParseHlsDecimalScaled(a->value, 1000, INT64_MAX / 2, thousandths)) {
        *problem = Named(name, "is not a decimal number");
        return HlsAttr::Bad;
    }
    return HlsAttr::Ok;
}
