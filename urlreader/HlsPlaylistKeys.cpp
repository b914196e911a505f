/*
 * Turns the key and map tags of a playlist into shared read-only objects that stay in force for
 * what follows them. OnKey and OnSessionKey both go through ReadKey, which writes its output only
 * once the tag has passed its checks, so a refused tag leaves the current key as it was. OnMap
 * stores the key in force when it runs, so the order of tags matters: a later key tag does not
 * alter a map already made.
 */
#include <algorithm>
#include <utility>

#include "urlreader/HlsPlaylistParser.h"
#include "urlreader/HlsPlaylistText.h"
#include "urlreader/HlsUri.h"

bool HlsPlaylistParser::OnKey(const HlsTag& tag) { return ReadKey(tag, false, &m_key); }

bool HlsPlaylistParser::OnSessionKey(const HlsTag& tag) {
    // Only checked: each media playlist has its own EXT-X-KEY tags.
    std::shared_ptr<const HlsKey> key;
    return ReadKey(tag, true, &key);
}

bool HlsPlaylistParser::ReadKey(const HlsTag& tag, bool session,
                                std::shared_ptr<const HlsKey>* key) {
    HlsAttributeList list;
    std::string problem;
    std::string_view method;
    if (!Attributes(tag, &list))
        return false;
    // An empty problem text stands for an attribute that is absent; a malformed one brings its own
    // text.
    if (list.Enumerated("METHOD", &method, &problem) != HlsAttr::Ok)
        return Fail(TagName(tag) + ": " + (problem.empty() ? "no METHOD" : problem));
    if (method == "NONE") {
        if (session)
            return Fail("EXT-X-SESSION-KEY with METHOD=NONE");
        if (list.Has("URI") || list.Has("IV") || list.Has("KEYFORMAT") ||
            list.Has("KEYFORMATVERSIONS"))
            return Fail(TagName(tag) + ": METHOD=NONE with other attributes");
        // A null key marks what follows as plain, until the next key tag.
        key->reset();
        return true;
    }
    // Compares the first ten characters only, so SAMPLE-AES-CTR is caught here as well as
    // SAMPLE-AES.
    if (method.compare(0, 10, "SAMPLE-AES") == 0)
        return Fail(TagName(tag) + ": METHOD=" + HlsExcerpt(method) +
                    " is not supported (samples encrypted inside the stream, which the "
                    "splitter cannot read)");
    if (method != "AES-128")
        return Fail(TagName(tag) + ": METHOD=" + HlsExcerpt(method) + " is not a known method");
    std::string_view text;
    switch (list.Quoted("KEYFORMAT", &text, &problem)) {
    case HlsAttr::Bad:
        return Fail(TagName(tag) + ": " + problem);
    case HlsAttr::Ok:
        if (text != "identity")
            return Fail(TagName(tag) + ": KEYFORMAT=" + HlsQuote(text) +
                        " is not supported (only identity)");
        break;
    // No KEYFORMAT counts as identity.
    case HlsAttr::Absent:
        break;
    }
    switch (list.Quoted("KEYFORMATVERSIONS", &text, &problem)) {
    case HlsAttr::Bad:
        return Fail(TagName(tag) + ": " + problem);
    case HlsAttr::Ok:
        if (!HlsListsVersionOne(text))
            return Fail(TagName(tag) + ": KEYFORMATVERSIONS=" + HlsQuote(text) +
                        " does not list 1");
        break;
    case HlsAttr::Absent:
        break;
    }
    auto made = std::make_shared<HlsKey>();
    if (list.Quoted("URI", &text, &problem) != HlsAttr::Ok)
        return Fail(TagName(tag) + ": " + (problem.empty() ? "no URI" : problem));
    made->uri = ResolveHlsUri(m_url, text, &problem);
    if (made->uri.empty())
        return Fail(TagName(tag) + " URI " + HlsQuoteUri(text) + ": " + problem);
    std::vector<std::uint8_t> iv;
    switch (list.Hex("IV", &iv, &problem)) {
    case HlsAttr::Bad:
        return Fail(TagName(tag) + ": " + problem);
    case HlsAttr::Ok:
        // The copy below writes as many bytes as were parsed, so a longer IV would run past the
        // end of the key's array.
        if (iv.size() != made->iv.size())
            return Fail(TagName(tag) + ": IV is not 128 bits");
        std::copy(iv.begin(), iv.end(), made->iv.begin());
        made->hasIv = true;
        break;
    // hasIv stays unset, which is why HlsSegmentIv is also given the segment's sequence number.
    case HlsAttr::Absent:
        break;
    }
    *key = std::move(made);
    return true;
}

bool HlsPlaylistParser::OnMap(const HlsTag& tag) {
    HlsAttributeList list;
    std::string problem;
    std::string_view text;
    if (!Attributes(tag, &list))
        return false;
    auto map = std::make_shared<HlsMap>();
    if (list.Quoted("URI", &text, &problem) != HlsAttr::Ok)
        return Fail("EXT-X-MAP: " + (problem.empty() ? "no URI" : problem));
    map->uri = ResolveHlsUri(m_url, text, &problem);
    if (map->uri.empty())
        return Fail("EXT-X-MAP URI " + HlsQuoteUri(text) + ": " + problem);
    switch (list.Quoted("BYTERANGE", &text, &problem)) {
    case HlsAttr::Bad:
        return Fail("EXT-X-MAP: " + problem);
    case HlsAttr::Ok: {
        bool hasOffset = false;
        // The offset is required because a map has no earlier range to continue from.
        if (!HlsParseByteRange(text, true, &map->range, &hasOffset, &problem))
            return Fail("EXT-X-MAP BYTERANGE " + problem);
        break;
    }
    case HlsAttr::Absent:
        break;
    }
    // Without an IV the segment's sequence number would stand in for it, and a map has no number
    // of its own.
    if (m_key && !m_key->hasIv)
        return Fail("EXT-X-MAP encrypted by an EXT-X-KEY without IV, which it needs");
    if (!AddRangeBytes(map->range.length))
        return false;
    map->key = m_key;
    m_map = std::move(map);
    return true;
}
