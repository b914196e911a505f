#include "urlreader/HlsPlaylist.h"

#include <utility>

#include "urlreader/HlsAttributeList.h"
#include "urlreader/HlsPlaylistText.h"
#include "urlreader/HlsUri.h"
#include "urlreader/HttpUrl.h"

namespace {

enum class Scope { Media, Master, Any };

struct Tag {
    std::string_view name;  // without its '#'
    std::string_view value;
    bool hasValue;  // a ':' follows the name
};

// An AUDIO or VIDEO group of renditions: whether one of them is inside the variant's stream.
struct Group {
    std::string type;
    std::string id;
    bool muxed = false;
};

class Parser {
public:
    explicit Parser(const std::wstring& url) : m_url(url) {}
    HlsPlaylist Run(std::string_view text);

private:
    using Handler = bool (Parser::*)(const Tag& tag);
    struct TagRule {
        std::string_view name;
        Scope scope;
        Handler handler;      // null: accepted and ignored
        const char* refusal;  // not null: refused, for this reason
    };
    static const TagRule kTags[];

    bool Fail(std::string text) {
        m_problem = std::move(text);
        return false;
    }
    bool Line(std::string_view line);
    bool OnTag(const Tag& tag);
    bool OnUri(std::string_view uri);
    bool Finish(HlsPlaylist* playlist);
    bool FinishMaster(HlsPlaylist* playlist);

    // Handlers, false after Fail.
    bool NoValue(const Tag& tag);
    bool Once(const Tag& tag, bool* seen);
    bool Attributes(const Tag& tag, HlsAttributeList* list);
    bool ReadCount(const Tag& tag, std::uint64_t limit, std::uint64_t* value);
    bool BeforeSegments(const Tag& tag);
    bool AddRangeBytes(std::uint64_t length);
    bool OnExtm3u(const Tag& tag);
    bool OnVersion(const Tag& tag);
    bool OnIndependent(const Tag& tag);
    bool OnTargetDuration(const Tag& tag);
    bool OnMediaSequence(const Tag& tag);
    bool OnDiscontinuitySequence(const Tag& tag);
    bool OnEndList(const Tag& tag);
    bool OnPlaylistType(const Tag& tag);
    bool OnExtinf(const Tag& tag);
    bool OnByteRange(const Tag& tag);
    bool OnDiscontinuity(const Tag& tag);
    bool OnKey(const Tag& tag);
    bool OnSessionKey(const Tag& tag);
    bool ReadKey(const Tag& tag, bool session, std::shared_ptr<const HlsKey>* key);
    bool OnMap(const Tag& tag);
    bool OnStreamInf(const Tag& tag);
    bool OnMedia(const Tag& tag);

    const std::wstring m_url;
    std::string m_problem;
    std::string_view m_mediaTag;   // the first media-only tag seen, for the diagnostic
    std::string_view m_masterTag;  // likewise for master-only tags

    HlsMediaPlaylist m_media;
    bool m_seenVersion = false;
    bool m_seenIndependent = false;
    bool m_seenTarget = false;
    bool m_seenSequence = false;
    bool m_seenDiscontinuitySequence = false;
    bool m_seenEndList = false;
    bool m_seenType = false;
    bool m_seenDiscontinuity = false;
    // What applies to the next segment.
    bool m_pendingInf = false;
    HlsTicks m_pendingDuration = 0;
    std::string m_pendingTitle;
    bool m_pendingRange = false;
    bool m_pendingRangeOffset = false;
    HlsByteRange m_range;
    bool m_pendingDiscontinuity = false;
    // What applies to every segment from here on.
    std::shared_ptr<const HlsKey> m_key;
    std::shared_ptr<const HlsMap> m_map;

    // The bytes the playlist's sub-ranges add up to, which the reader's stream must hold.
    std::uint64_t m_rangeBytes = 0;

    std::vector<HlsVariant> m_variants;
    bool m_pendingVariant = false;
    HlsVariant m_variant;
    std::vector<Group> m_groups;
    std::size_t m_renditions = 0;
};

// Each tag the RFC and its successors define, with what is done with it (HlsPlaylist.h).
const Parser::TagRule Parser::kTags[] = {
    {"EXTM3U", Scope::Any, &Parser::OnExtm3u, nullptr},
    {"EXT-X-VERSION", Scope::Any, &Parser::OnVersion, nullptr},
    {"EXT-X-INDEPENDENT-SEGMENTS", Scope::Any, &Parser::OnIndependent, nullptr},
    {"EXT-X-START", Scope::Any, nullptr, nullptr},
    {"EXT-X-DEFINE", Scope::Any, nullptr, "variables inside URIs are not supported"},
    {"EXTINF", Scope::Media, &Parser::OnExtinf, nullptr},
    {"EXT-X-TARGETDURATION", Scope::Media, &Parser::OnTargetDuration, nullptr},
    {"EXT-X-MEDIA-SEQUENCE", Scope::Media, &Parser::OnMediaSequence, nullptr},
    {"EXT-X-DISCONTINUITY-SEQUENCE", Scope::Media, &Parser::OnDiscontinuitySequence, nullptr},
    {"EXT-X-ENDLIST", Scope::Media, &Parser::OnEndList, nullptr},
    {"EXT-X-PLAYLIST-TYPE", Scope::Media, &Parser::OnPlaylistType, nullptr},
    {"EXT-X-BYTERANGE", Scope::Media, &Parser::OnByteRange, nullptr},
    {"EXT-X-DISCONTINUITY", Scope::Media, &Parser::OnDiscontinuity, nullptr},
    {"EXT-X-KEY", Scope::Media, &Parser::OnKey, nullptr},
    {"EXT-X-MAP", Scope::Media, &Parser::OnMap, nullptr},
    {"EXT-X-PROGRAM-DATE-TIME", Scope::Media, nullptr, nullptr},
    {"EXT-X-DATERANGE", Scope::Media, nullptr, nullptr},
    {"EXT-X-BITRATE", Scope::Media, nullptr, nullptr},
    {"EXT-X-ALLOW-CACHE", Scope::Media, nullptr, nullptr},
    {"EXT-X-PART", Scope::Media, nullptr, nullptr},
    {"EXT-X-PART-INF", Scope::Media, nullptr, nullptr},
    {"EXT-X-PRELOAD-HINT", Scope::Media, nullptr, nullptr},
    {"EXT-X-SERVER-CONTROL", Scope::Media, nullptr, nullptr},
    {"EXT-X-RENDITION-REPORT", Scope::Media, nullptr, nullptr},
    {"EXT-X-GAP", Scope::Media, nullptr, "segments marked as gaps are not supported"},
    {"EXT-X-SKIP", Scope::Media, nullptr, "delta updates that skip segments are not supported"},
    {"EXT-X-I-FRAMES-ONLY", Scope::Media, nullptr, "I-frame-only playlists are not supported"},
    {"EXT-X-STREAM-INF", Scope::Master, &Parser::OnStreamInf, nullptr},
    {"EXT-X-MEDIA", Scope::Master, &Parser::OnMedia, nullptr},
    {"EXT-X-SESSION-KEY", Scope::Master, &Parser::OnSessionKey, nullptr},
    {"EXT-X-I-FRAME-STREAM-INF", Scope::Master, nullptr, nullptr},
    {"EXT-X-SESSION-DATA", Scope::Master, nullptr, nullptr},
    {"EXT-X-CONTENT-STEERING", Scope::Master, nullptr, nullptr},
};

std::string Quote(std::string_view value) { return "\"" + HlsExcerpt(value) + "\""; }

// A URI as diagnostics show it: without any user name and password.
std::string QuoteUri(std::string_view uri) {
    return Quote(UrlForDiagnostics(std::wstring(uri.begin(), uri.end())));
}

std::string Name(const Tag& tag) { return std::string(tag.name); }

HlsPlaylist Parser::Run(std::string_view text) {
    HlsPlaylist playlist;
    if (text.size() > kHlsMaxPlaylistBytes) {
        playlist.problem = "a playlist longer than 8 MiB";
        return playlist;
    }
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        playlist.problem = "a playlist that starts with a byte order mark, which RFC 8216 forbids";
        return playlist;
    }
    std::size_t number = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        ++number;
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const bool ok =
            number == 1 ? line == "#EXTM3U" || Fail("the first line is not #EXTM3U") : Line(line);
        if (!ok) {
            playlist.problem = "line " + std::to_string(number) + ": " + m_problem;
            return playlist;
        }
    }
    if (number == 0) {
        playlist.problem = "an empty playlist";
        return playlist;
    }
    if (!Finish(&playlist)) {
        playlist.kind = HlsPlaylist::Kind::Refused;
        playlist.problem = "at the end: " + m_problem;
    }
    return playlist;
}

bool Parser::Line(std::string_view line) {
    if (line.size() > kHlsMaxLineBytes)
        return Fail("a line longer than 8192 bytes");
    std::string problem;
    if (!HlsCheckLineText(line, &problem))
        return Fail(problem);
    if (line.empty())
        return true;
    if (line[0] != '#')
        return OnUri(line);
    if (line.compare(0, 4, "#EXT") != 0)
        return true;  // a comment
    const std::size_t colon = line.find(':');
    Tag tag{line.substr(1, colon == std::string_view::npos ? colon : colon - 1),
            {},
            colon != std::string_view::npos};
    if (tag.hasValue)
        tag.value = line.substr(colon + 1);
    if (!HlsIsTagName(tag.name))
        return Fail("a tag whose name is not upper-case letters, digits and '-': " +
                    Quote(tag.name));
    return OnTag(tag);
}

bool Parser::OnTag(const Tag& tag) {
    for (const TagRule& rule : kTags) {
        if (rule.name != tag.name)
            continue;
        if (rule.scope == Scope::Media && m_mediaTag.empty())
            m_mediaTag = rule.name;
        if (rule.scope == Scope::Master && m_masterTag.empty())
            m_masterTag = rule.name;
        if (!m_mediaTag.empty() && !m_masterTag.empty())
            return Fail("a playlist with both media playlist tags (" + std::string(m_mediaTag) +
                        ") and master playlist tags (" + std::string(m_masterTag) + ")");
        if (rule.refusal)
            return Fail(Name(tag) + ": " + rule.refusal);
        return rule.handler ? (this->*rule.handler)(tag) : true;
    }
    return true;  // a tag of no known meaning: ignored, as RFC 8216 6.3.1 asks
}

bool Parser::NoValue(const Tag& tag) {
    return !tag.hasValue || Fail(Name(tag) + " with a value, which it does not take");
}

bool Parser::Once(const Tag& tag, bool* seen) {
    if (*seen)
        return Fail(Name(tag) + " given twice");
    *seen = true;
    return true;
}

bool Parser::Attributes(const Tag& tag, HlsAttributeList* list) {
    std::string problem;
    if (!tag.hasValue || !list->Parse(tag.value, &problem))
        return Fail(Name(tag) + ": " + (tag.hasValue ? problem : "no attribute list"));
    return true;
}

bool Parser::ReadCount(const Tag& tag, std::uint64_t limit, std::uint64_t* value) {
    if (!tag.hasValue || !ParseHlsDecimalInteger(tag.value, value) || *value > limit)
        return Fail(Name(tag) + " is not a decimal integer up to " + std::to_string(limit));
    return true;
}

bool Parser::BeforeSegments(const Tag& tag) {
    return m_media.segments.empty() || Fail(Name(tag) + " after the first segment");
}

bool Parser::AddRangeBytes(std::uint64_t length) {
    if (length > kHlsMaxResourceBytes - m_rangeBytes)
        return Fail("sub-ranges that add up to more than " + std::to_string(kHlsMaxResourceBytes) +
                    " bytes");
    m_rangeBytes += length;
    return true;
}

bool Parser::OnExtm3u(const Tag&) { return Fail("#EXTM3U again"); }

bool Parser::OnVersion(const Tag& tag) {
    std::uint64_t version = 0;
    if (!Once(tag, &m_seenVersion) || !ReadCount(tag, 65535, &version))
        return false;
    if (version == 0)
        return Fail("EXT-X-VERSION 0");
    m_media.version = static_cast<unsigned>(version);
    return true;
}

bool Parser::OnIndependent(const Tag& tag) {
    m_media.independentSegments = true;
    return Once(tag, &m_seenIndependent) && NoValue(tag);
}

bool Parser::OnTargetDuration(const Tag& tag) {
    std::uint64_t seconds = 0;
    if (!Once(tag, &m_seenTarget) ||
        !ReadCount(tag, kHlsMaxSegmentDuration / kHlsTicksPerSecond, &seconds))
        return false;
    if (seconds == 0)
        return Fail("EXT-X-TARGETDURATION 0");
    m_media.targetDuration = static_cast<HlsTicks>(seconds) * kHlsTicksPerSecond;
    return true;
}

bool Parser::OnMediaSequence(const Tag& tag) {
    return Once(tag, &m_seenSequence) && BeforeSegments(tag) &&
           ReadCount(tag, kHlsMaxMediaSequence, &m_media.mediaSequence);
}

bool Parser::OnDiscontinuitySequence(const Tag& tag) {
    if (m_seenDiscontinuity)
        return Fail(Name(tag) + " after an EXT-X-DISCONTINUITY");
    return Once(tag, &m_seenDiscontinuitySequence) && BeforeSegments(tag) &&
           ReadCount(tag, kHlsMaxMediaSequence, &m_media.discontinuitySequence);
}

bool Parser::OnEndList(const Tag& tag) {
    m_media.endList = true;
    return Once(tag, &m_seenEndList) && NoValue(tag);
}

bool Parser::OnPlaylistType(const Tag& tag) {
    if (!Once(tag, &m_seenType))
        return false;
    if (tag.value == "VOD" && tag.hasValue)
        m_media.type = HlsPlaylistType::Vod;
    else if (tag.value == "EVENT" && tag.hasValue)
        m_media.type = HlsPlaylistType::Event;
    else
        return Fail("EXT-X-PLAYLIST-TYPE is neither VOD nor EVENT");
    return true;
}

bool Parser::OnExtinf(const Tag& tag) {
    if (m_pendingInf)
        return Fail("EXTINF twice before one segment URI");
    const std::size_t comma = tag.value.find(',');
    if (!tag.hasValue || comma == std::string_view::npos)
        return Fail("EXTINF without the comma after its duration");
    if (!ParseHlsDecimalScaled(tag.value.substr(0, comma), kHlsTicksPerSecond,
                               kHlsMaxSegmentDuration, &m_pendingDuration))
        return Fail("EXTINF duration " + Quote(tag.value.substr(0, comma)) +
                    " is not a decimal number of seconds up to 6 hours");
    m_pendingTitle = std::string(tag.value.substr(comma + 1));
    m_pendingInf = true;
    return true;
}

bool Parser::OnByteRange(const Tag& tag) {
    if (m_pendingRange)
        return Fail("EXT-X-BYTERANGE twice before one segment URI");
    std::string problem;
    if (!tag.hasValue ||
        !HlsParseByteRange(tag.value, false, &m_range, &m_pendingRangeOffset, &problem))
        return Fail("EXT-X-BYTERANGE " + problem);
    m_pendingRange = true;
    return true;
}

bool Parser::OnDiscontinuity(const Tag& tag) {
    m_seenDiscontinuity = true;
    m_pendingDiscontinuity = true;
    return NoValue(tag);
}

bool Parser::OnKey(const Tag& tag) { return ReadKey(tag, false, &m_key); }

bool Parser::OnSessionKey(const Tag& tag) {
    // Only checked: each media playlist has its own EXT-X-KEY tags.
    std::shared_ptr<const HlsKey> key;
    return ReadKey(tag, true, &key);
}

bool Parser::ReadKey(const Tag& tag, bool session, std::shared_ptr<const HlsKey>* key) {
    HlsAttributeList list;
    std::string problem;
    std::string_view method;
    if (!Attributes(tag, &list))
        return false;
    if (list.Enumerated("METHOD", &method, &problem) != HlsAttr::Ok)
        return Fail(Name(tag) + ": " + (problem.empty() ? "no METHOD" : problem));
    if (method == "NONE") {
        if (session)
            return Fail("EXT-X-SESSION-KEY with METHOD=NONE");
        if (list.Has("URI") || list.Has("IV") || list.Has("KEYFORMAT") ||
            list.Has("KEYFORMATVERSIONS"))
            return Fail(Name(tag) + ": METHOD=NONE with other attributes");
        key->reset();
        return true;
    }
    if (method.compare(0, 10, "SAMPLE-AES") == 0)
        return Fail(Name(tag) + ": METHOD=" + HlsExcerpt(method) +
                    " is not supported (samples encrypted inside the stream, which the "
                    "splitter cannot read)");
    if (method != "AES-128")
        return Fail(Name(tag) + ": METHOD=" + HlsExcerpt(method) + " is not a known method");
    std::string_view text;
    switch (list.Quoted("KEYFORMAT", &text, &problem)) {
    case HlsAttr::Bad:
        return Fail(Name(tag) + ": " + problem);
    case HlsAttr::Ok:
        if (text != "identity")
            return Fail(Name(tag) + ": KEYFORMAT=" + Quote(text) +
                        " is not supported (only identity)");
        break;
    case HlsAttr::Absent:
        break;
    }
    switch (list.Quoted("KEYFORMATVERSIONS", &text, &problem)) {
    case HlsAttr::Bad:
        return Fail(Name(tag) + ": " + problem);
    case HlsAttr::Ok:
        if (!HlsListsVersionOne(text))
            return Fail(Name(tag) + ": KEYFORMATVERSIONS=" + Quote(text) + " does not list 1");
        break;
    case HlsAttr::Absent:
        break;
    }
    auto made = std::make_shared<HlsKey>();
    if (list.Quoted("URI", &text, &problem) != HlsAttr::Ok)
        return Fail(Name(tag) + ": " + (problem.empty() ? "no URI" : problem));
    made->uri = ResolveHlsUri(m_url, text, &problem);
    if (made->uri.empty())
        return Fail(Name(tag) + " URI " + QuoteUri(text) + ": " + problem);
    std::vector<std::uint8_t> iv;
    switch (list.Hex("IV", &iv, &problem)) {
    case HlsAttr::Bad:
        return Fail(Name(tag) + ": " + problem);
    case HlsAttr::Ok:
        if (iv.size() != made->iv.size())
            return Fail(Name(tag) + ": IV is not 128 bits");
        std::copy(iv.begin(), iv.end(), made->iv.begin());
        made->hasIv = true;
        break;
    case HlsAttr::Absent:
        break;
    }
    *key = std::move(made);
    return true;
}

bool Parser::OnMap(const Tag& tag) {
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
        return Fail("EXT-X-MAP URI " + QuoteUri(text) + ": " + problem);
    switch (list.Quoted("BYTERANGE", &text, &problem)) {
    case HlsAttr::Bad:
        return Fail("EXT-X-MAP: " + problem);
    case HlsAttr::Ok: {
        bool hasOffset = false;
        if (!HlsParseByteRange(text, true, &map->range, &hasOffset, &problem))
            return Fail("EXT-X-MAP BYTERANGE " + problem);
        break;
    }
    case HlsAttr::Absent:
        break;
    }
    if (m_key && !m_key->hasIv)
        return Fail("EXT-X-MAP encrypted by an EXT-X-KEY without IV, which it needs");
    if (!AddRangeBytes(map->range.length))
        return false;
    map->key = m_key;
    m_map = std::move(map);
    return true;
}

bool Parser::OnUri(std::string_view uri) {
    std::string problem;
    if (m_pendingVariant) {
        m_variant.uri = ResolveHlsUri(m_url, uri, &problem);
        if (m_variant.uri.empty())
            return Fail("variant URI " + QuoteUri(uri) + ": " + problem);
        m_variants.push_back(std::move(m_variant));
        m_variant = HlsVariant();
        m_pendingVariant = false;
        return true;
    }
    if (!m_pendingInf)
        return Fail("a URI line without an EXTINF or EXT-X-STREAM-INF before it");
    if (m_media.segments.size() == kHlsMaxSegments)
        return Fail("more than " + std::to_string(kHlsMaxSegments) + " segments");
    HlsSegment segment;
    segment.uri = ResolveHlsUri(m_url, uri, &problem);
    if (segment.uri.empty())
        return Fail("segment URI " + QuoteUri(uri) + ": " + problem);
    segment.duration = m_pendingDuration;
    segment.title = std::move(m_pendingTitle);
    segment.sequence = m_media.mediaSequence + m_media.segments.size();
    if (m_pendingRange) {
        segment.range = m_range;
        if (!m_pendingRangeOffset) {
            // From where the previous segment's sub-range of the same resource ends.
            const HlsSegment* previous =
                m_media.segments.empty() ? nullptr : &m_media.segments.back();
            if (!previous || previous->range.length == 0 || previous->uri != segment.uri)
                return Fail(
                    "EXT-X-BYTERANGE without an offset, and the segment before is not "
                    "a sub-range of the same resource");
            segment.range.offset = previous->range.offset + previous->range.length;
            if (segment.range.length > kHlsMaxResourceBytes - segment.range.offset)
                return Fail("EXT-X-BYTERANGE past " + std::to_string(kHlsMaxResourceBytes) +
                            " bytes");
        }
    }
    if (!AddRangeBytes(segment.range.length))
        return false;
    segment.discontinuity = m_pendingDiscontinuity;
    segment.key = m_key;
    segment.map = m_map;
    m_media.segments.push_back(std::move(segment));
    m_pendingInf = m_pendingRange = m_pendingDiscontinuity = false;
    return true;
}

bool Parser::OnStreamInf(const Tag& tag) {
    if (m_pendingVariant)
        return Fail("EXT-X-STREAM-INF twice before one variant URI");
    if (m_variants.size() == kHlsMaxVariants)
        return Fail("more than " + std::to_string(kHlsMaxVariants) + " variants");
    HlsAttributeList list;
    std::string problem;
    if (!Attributes(tag, &list))
        return false;
    HlsVariant& v = m_variant;
    std::string_view text;
    std::int64_t frameRate = 0;
    const HlsAttr results[] = {
        list.Integer("AVERAGE-BANDWIDTH", &v.averageBandwidth, &problem),
        list.Quoted("CODECS", &text, &problem),
        list.Resolution("RESOLUTION", &v.width, &v.height, &problem),
        list.Decimal("FRAME-RATE", &frameRate, &problem),
    };
    for (const HlsAttr result : results)
        if (result == HlsAttr::Bad)
            return Fail("EXT-X-STREAM-INF: " + problem);
    v.codecs = list.Has("CODECS") ? std::string(text) : std::string();
    if (list.Integer("BANDWIDTH", &v.bandwidth, &problem) != HlsAttr::Ok)
        return Fail("EXT-X-STREAM-INF: " + (problem.empty() ? "no BANDWIDTH" : problem));
    if (v.bandwidth == 0 || v.bandwidth > kHlsMaxBandwidth || v.averageBandwidth > kHlsMaxBandwidth)
        return Fail("EXT-X-STREAM-INF: BANDWIDTH 0 or past 10^12 bits per second");
    const std::pair<const char*, std::string*> groups[] = {{"AUDIO", &v.audioGroup},
                                                           {"VIDEO", &v.videoGroup}};
    for (const auto& [name, group] : groups) {
        if (list.Quoted(name, &text, &problem) == HlsAttr::Bad)
            return Fail("EXT-X-STREAM-INF: " + problem);
        *group = list.Has(name) ? std::string(text) : std::string();
    }
    m_pendingVariant = true;
    return true;
}

bool Parser::OnMedia(const Tag& tag) {
    if (++m_renditions > kHlsMaxRenditions)
        return Fail("more than " + std::to_string(kHlsMaxRenditions) + " renditions");
    HlsAttributeList list;
    std::string problem;
    std::string_view type;
    std::string_view id;
    std::string_view name;
    std::string_view uri;
    if (!Attributes(tag, &list))
        return false;
    if (list.Enumerated("TYPE", &type, &problem) != HlsAttr::Ok ||
        list.Quoted("GROUP-ID", &id, &problem) != HlsAttr::Ok ||
        list.Quoted("NAME", &name, &problem) != HlsAttr::Ok)
        return Fail("EXT-X-MEDIA: " + (problem.empty() ? "no TYPE, GROUP-ID or NAME" : problem));
    const HlsAttr hasUri = list.Quoted("URI", &uri, &problem);
    if (hasUri == HlsAttr::Bad)
        return Fail("EXT-X-MEDIA: " + problem);
    if (type == "SUBTITLES" || type == "CLOSED-CAPTIONS") {
        if (type == "CLOSED-CAPTIONS" && hasUri == HlsAttr::Ok)
            return Fail("EXT-X-MEDIA: CLOSED-CAPTIONS with a URI");
        return true;  // not shown
    }
    if (type != "AUDIO" && type != "VIDEO")
        return Fail("EXT-X-MEDIA: TYPE=" + HlsExcerpt(type) + " is not a known type");
    Group* group = nullptr;
    for (Group& g : m_groups)
        if (g.type == type && g.id == id)
            group = &g;
    if (!group) {
        m_groups.push_back(Group{std::string(type), std::string(id), false});
        group = &m_groups.back();
    }
    group->muxed = group->muxed || hasUri == HlsAttr::Absent;
    return true;
}

bool Parser::Finish(HlsPlaylist* playlist) {
    if (!m_masterTag.empty())
        return FinishMaster(playlist);
    if (m_pendingInf || m_pendingRange)
        return Fail(m_pendingInf ? "EXTINF without its segment URI"
                                 : "EXT-X-BYTERANGE without its segment");
    if (!m_seenTarget)
        return Fail("a media playlist without EXT-X-TARGETDURATION");
    if (m_media.segments.empty() && !m_media.Live())
        return Fail("a finished media playlist without segments");
    playlist->kind = HlsPlaylist::Kind::Media;
    playlist->media = std::move(m_media);
    return true;
}

bool Parser::FinishMaster(HlsPlaylist* playlist) {
    if (m_pendingVariant)
        return Fail("EXT-X-STREAM-INF without its variant URI");
    if (m_variants.empty())
        return Fail("a master playlist without EXT-X-STREAM-INF");
    HlsMasterPlaylist& master = playlist->master;
    master.version = m_media.version;
    master.independentSegments = m_media.independentSegments;
    for (HlsVariant& variant : m_variants) {
        bool playable = true;
        const std::pair<const char*, const std::string*> groups[] = {
            {"AUDIO", &variant.audioGroup}, {"VIDEO", &variant.videoGroup}};
        for (const auto& [type, id] : groups) {
            if (id->empty())
                continue;
            const Group* group = nullptr;
            for (const Group& g : m_groups)
                if (g.type == type && g.id == *id)
                    group = &g;
            if (!group)
                return Fail(std::string(type) + "=" + Quote(*id) + " names no EXT-X-MEDIA group");
            if (!group->muxed && playable) {
                playlist->notes.push_back(
                    "the variant of BANDWIDTH " + std::to_string(variant.bandwidth) +
                    " is left out: its " + (type[0] == 'A' ? "audio" : "video") +
                    " is only in separate renditions, which the reader cannot mix in");
                playable = false;
            }
        }
        if (playable)
            master.variants.push_back(std::move(variant));
    }
    if (master.variants.empty())
        return Fail("no variant that the reader can play (" + playlist->notes.front() + ")");
    playlist->kind = HlsPlaylist::Kind::Master;
    return true;
}

}  // namespace

bool LooksLikeHlsPlaylist(std::string_view head) {
    if (head.compare(0, 3, "\xEF\xBB\xBF") == 0)
        head.remove_prefix(3);
    if (head.compare(0, 7, "#EXTM3U") != 0)
        return false;
    head.remove_prefix(7);
    return head.empty() || head[0] == '\n' || head.compare(0, 2, "\r\n") == 0;
}

HlsPlaylist ParseHlsPlaylist(std::string_view text, const std::wstring& playlistUrl) {
    return Parser(playlistUrl).Run(text);
}
