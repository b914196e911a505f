// An HLS attribute list ("NAME=value,NAME=value"), read as RFC 8216 4.2 writes it and nothing
// looser: names of upper-case letters, digits and '-', no blanks outside quoted strings, no
// name twice. Values stay text until a tag asks for one in the form it needs, so that a value
// of the wrong form is refused by the tag that uses it and ignored by one that doesn't.
// No platform types: tested on the host.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Decimal counts of the playlist, digits only: false on anything else or past 2^64 - 1.
bool ParseHlsDecimalInteger(std::string_view text, std::uint64_t* value);

// A non-negative decimal number ("10", "9.97", ".5", "3.") in units of 1/scale, the digits
// past that precision cut off: false on any other form or past limit units.
bool ParseHlsDecimalScaled(std::string_view text, std::int64_t scale, std::int64_t limit,
                           std::int64_t* units);

// "0x" (or "0X") and an even count of hexadecimal digits, as bytes.
bool ParseHlsHexSequence(std::string_view text, std::vector<std::uint8_t>* bytes);

enum class HlsAttr {
    Absent,  // not in the list
    Ok,      // read into the value
    Bad,     // there, in another form: *problem says how
};

class HlsAttributeList {
public:
    // False with *problem when the text is not an attribute list. The views point into text,
    // which must outlive this object.
    bool Parse(std::string_view text, std::string* problem);

    bool Has(std::string_view name) const;
    HlsAttr Integer(std::string_view name, std::uint64_t* value, std::string* problem) const;
    HlsAttr Quoted(std::string_view name, std::string_view* value, std::string* problem) const;
    HlsAttr Enumerated(std::string_view name, std::string_view* value, std::string* problem) const;
    HlsAttr Hex(std::string_view name, std::vector<std::uint8_t>* bytes,
                std::string* problem) const;
    HlsAttr Resolution(std::string_view name, unsigned* width, unsigned* height,
                       std::string* problem) const;
    // A decimal number, kept as thousandths (FRAME-RATE).
    HlsAttr Decimal(std::string_view name, std::int64_t* thousandths, std::string* problem) const;

private:
    struct Attribute {
        std::string_view name;
        std::string_view value;  // without its quotes
        bool quoted;
    };
    const Attribute* Find(std::string_view name) const;
    // The attribute if it is there unquoted (quoted when wantQuoted); Bad when in the other form.
    HlsAttr Take(std::string_view name, bool wantQuoted, const Attribute** attribute,
                 std::string* problem) const;

    std::vector<Attribute> m_attributes;
};
