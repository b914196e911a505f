// The text-level rules of HLS playlists that the parser applies line by line: what a line may
// hold, tag names, byte ranges, and how values are shown in diagnostics.
// No platform types: tested on the host through the parser.
#pragma once

#include <string>
#include <string_view>

#include "urlreader/HlsPlaylist.h"

// Whether a line (without its line end) is UTF-8 without control characters (RFC 8216 4.1):
// no U+0000 to U+001F, U+007F to U+009F, no overlong forms, surrogates or code points past
// U+10FFFF. False with *problem otherwise.
bool HlsCheckLineText(std::string_view line, std::string* problem);

// "EXT" then upper-case letters, digits and '-'.
bool HlsIsTagName(std::string_view name);

// "<length>[@<offset>]" with a length above 0, ending within kHlsMaxResourceBytes. The offset
// must be there when offsetRequired; *hasOffset says whether it was. False with *problem.
bool HlsParseByteRange(std::string_view text, bool offsetRequired, HlsByteRange* range,
                       bool* hasOffset, std::string* problem);

// Whether a KEYFORMATVERSIONS value ("1", "1/2/5") lists version 1.
bool HlsListsVersionOne(std::string_view versions);

// A value as a diagnostic shows it: printable ASCII only, cut at 48 characters; quoted; and a
// URI quoted without any user name and password.
std::string HlsExcerpt(std::string_view text);
std::string HlsQuote(std::string_view value);
std::string HlsQuoteUri(std::string_view uri);
