/*
 * Checks raw playlist text and prepares pieces of it for messages. The checks work on views of the
 * caller's text, and the byte range parser fills its outputs only after its last test. The quoting
 * functions build on each other: HlsQuoteUri passes a cleaned URL to HlsQuote, which leaves the
 * cut and the replacing of characters to HlsExcerpt.
 */
#include "urlreader/HlsPlaylistText.h"

#include <cstdint>

#include "urlreader/HlsAttributeList.h"
#include "urlreader/HttpUrl.h"

bool HlsCheckLineText(std::string_view line, std::string* problem) {
    for (std::size_t i = 0; i < line.size();) {
        const auto lead = static_cast<std::uint8_t>(line[i]);
        if (lead < 0x80) {
            if (lead < 0x20 || lead == 0x7F) {
                *problem = "a control character in a line";
                return false;
            }
            ++i;
            continue;
        }
        // The sequence's length, and the least code point it may spell (none are overlong).
        std::size_t length = 0;
        std::uint32_t code = 0;
        std::uint32_t least = 0;
        // The lead byte's top bits give the length and its low bits start the code point: C3 A9
        // starts with 3, then (3 << 6) | 0x29 makes U+00E9.
        if ((lead & 0xE0) == 0xC0) {
            length = 2, code = lead & 0x1Fu, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, code = lead & 0x0Fu, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, code = lead & 0x07u, least = 0x10000;
        } else {
            *problem = "a line that is not UTF-8";
            return false;
        }
        // Tested before the loop below, which would otherwise read past the end of a cut-off
        // sequence.
        if (i + length > line.size()) {
            *problem = "a line that is not UTF-8";
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(line[i + k]);
            if ((next & 0xC0) != 0x80) {
                *problem = "a line that is not UTF-8";
                return false;
            }
            code = (code << 6) | (next & 0x3Fu);
        }
        // C0 80 spells 0, which is below the least value of two bytes, so it is refused as
        // overlong.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            *problem = "a line that is not UTF-8";
            return false;
        }
        // Only U+0080 to U+009F get here, such as C2 85; the ASCII controls were caught as single
        // bytes.
        if (code <= 0x9F) {
            *problem = "a control character in a line";
            return false;
        }
        i += length;
    }
    return true;
}

bool HlsIsTagName(std::string_view name) {
    if (name.compare(0, 3, "EXT") != 0)
        return false;
    for (const char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    return true;
}

bool HlsParseByteRange(std::string_view text, bool offsetRequired, HlsByteRange* range,
                       bool* hasOffset, std::string* problem) {
    const std::size_t at = text.find('@');
    std::uint64_t length = 0;
    std::uint64_t offset = 0;
    // Without an '@', substr takes the whole text as the length and the offset stays 0.
    if (!ParseHlsDecimalInteger(text.substr(0, at), &length) ||
        (at != std::string_view::npos && !ParseHlsDecimalInteger(text.substr(at + 1), &offset))) {
        *problem = "is not <length>[@<offset>] in decimal digits";
        return false;
    }
    if (offsetRequired && at == std::string_view::npos) {
        *problem = "has no offset";
        return false;
    }
    // The length is tested first, so the subtraction cannot wrap, as offset + length could.
    if (length == 0 || length > kHlsMaxResourceBytes || offset > kHlsMaxResourceBytes - length) {
        *problem = "is empty or ends past " + std::to_string(kHlsMaxResourceBytes) + " bytes";
        return false;
    }
    range->length = length;
    range->offset = offset;
    *hasOffset = at != std::string_view::npos;
    return true;
}

bool HlsListsVersionOne(std::string_view versions) {
    std::size_t at = 0;
    for (;;) {
        const std::size_t slash = versions.find('/', at);
        std::uint64_t version = 0;
        // For the last item slash is npos and substr cuts the count to what is left. In "2/1" the
        // first item gives 2, then the search goes on at index 2 and finds 1.
        if (ParseHlsDecimalInteger(versions.substr(at, slash - at), &version) && version == 1)
            return true;
        if (slash == std::string_view::npos)
            return false;
        at = slash + 1;
    }
}

std::string HlsExcerpt(std::string_view text) {
    constexpr std::size_t kMost = 48;
    std::string shown;
    for (const char c : text.substr(0, kMost))
        shown += (c >= 0x20 && c < 0x7F) ? c : '?';
    if (text.size() > kMost)
        shown += "...";
    return shown;
}

std::string HlsQuote(std::string_view value) { return "\"" + HlsExcerpt(value) + "\""; }

std::string HlsQuoteUri(std::string_view uri) {
    // The URL is cleaned before it is cut, so the 48 characters are taken from the cleaned text.
    return HlsQuote(UrlForDiagnostics(std::wstring(uri.begin(), uri.end())));
}
