/*
 * Turns playlist text into a media or master playlist, or a refusal that says why. Run splits the
 * text into lines, Line tells URIs, comments and tags apart, and OnTag finds a tag's rule in kTags
 * and calls its handler. Handlers check their value and keep it in the parser's members, some of
 * it pending until OnUri joins it with the next URI line into a segment or variant. Finish makes
 * the checks that need the whole text and hands over the result. The first failure ends the parse,
 * and since results are moved out of the parser, each text gets a new one.
 */
#include "urlreader/HlsPlaylist.h"

#include <utility>

#include "urlreader/HlsPlaylistParser.h"
#include "urlreader/HlsPlaylistText.h"
#include "urlreader/HlsUri.h"

// Each tag the RFC and its successors define, with what is done with it (HlsPlaylist.h).
const HlsPlaylistParser::TagRule HlsPlaylistParser::kTags[] = {
    {"EXTM3U", Scope::Any, &HlsPlaylistParser::OnExtm3u, nullptr},
    {"EXT-X-VERSION", Scope::Any, &HlsPlaylistParser::OnVersion, nullptr},
    {"EXT-X-INDEPENDENT-SEGMENTS", Scope::Any, &HlsPlaylistParser::OnIndependent, nullptr},
    {"EXT-X-START", Scope::Any, nullptr, nullptr},
    {"EXT-X-DEFINE", Scope::Any, nullptr, "variables inside URIs are not supported"},
    {"EXTINF", Scope::Media, &HlsPlaylistParser::OnExtinf, nullptr},
    {"EXT-X-TARGETDURATION", Scope::Media, &HlsPlaylistParser::OnTargetDuration, nullptr},
    {"EXT-X-MEDIA-SEQUENCE", Scope::Media, &HlsPlaylistParser::OnMediaSequence, nullptr},
    {"EXT-X-DISCONTINUITY-SEQUENCE", Scope::Media, &HlsPlaylistParser::OnDiscontinuitySequence,
     nullptr},
    {"EXT-X-ENDLIST", Scope::Media, &HlsPlaylistParser::OnEndList, nullptr},
    {"EXT-X-PLAYLIST-TYPE", Scope::Media, &HlsPlaylistParser::OnPlaylistType, nullptr},
    {"EXT-X-BYTERANGE", Scope::Media, &HlsPlaylistParser::OnByteRange, nullptr},
    {"EXT-X-DISCONTINUITY", Scope::Media, &HlsPlaylistParser::OnDiscontinuity, nullptr},
    {"EXT-X-KEY", Scope::Media, &HlsPlaylistParser::OnKey, nullptr},
    {"EXT-X-MAP", Scope::Media, &HlsPlaylistParser::OnMap, nullptr},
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
    {"EXT-X-STREAM-INF", Scope::Master, &HlsPlaylistParser::OnStreamInf, nullptr},
    {"EXT-X-MEDIA", Scope::Master, &HlsPlaylistParser::OnMedia, nullptr},
    {"EXT-X-SESSION-KEY", Scope::Master, &HlsPlaylistParser::OnSessionKey, nullptr},
    {"EXT-X-I-FRAME-STREAM-INF", Scope::Master, nullptr, nullptr},
    {"EXT-X-SESSION-DATA", Scope::Master, nullptr, nullptr},
    {"EXT-X-CONTENT-STEERING", Scope::Master, nullptr, nullptr},
};

// A new HlsPlaylist is already of kind Refused, so the early returns only have to fill in the
// problem.
HlsPlaylist HlsPlaylistParser::Run(std::string_view text) {
    HlsPlaylist playlist;
    if (text.size() > kHlsMaxPlaylistBytes) {
        playlist.problem = "a playlist longer than 8 MiB";
        return playlist;
    }
    // Tested before the lines are read, so that the message names the mark instead of a wrong
    // first line.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        playlist.problem = "a playlist that starts with a byte order mark, which RFC 8216 forbids";
        return playlist;
    }
    std::size_t number = 0;
    std::size_t at = 0;
    // A last line without a newline is read as well, while a newline at the very end does not
    // produce one more empty line.
    while (at < text.size()) {
        ++number;
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // The first line never reaches Line, so when OnExtm3u is called the tag has been repeated.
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
    // Some faults show only once all lines are read, such as an EXTINF with no URI after it. The
    // kind is set back so that a failed Finish cannot leave a playlist marked as usable.
    if (!Finish(&playlist)) {
        playlist.kind = HlsPlaylist::Kind::Refused;
        playlist.problem = "at the end: " + m_problem;
    }
    return playlist;
}

// Length and characters are checked before the line is sorted, so even a comment with text that is
// not allowed refuses the playlist.
bool HlsPlaylistParser::Line(std::string_view line) {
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
    // The name runs from after the '#' to the colon: in "#EXTINF:6," the colon is at 7, so 6
    // characters are taken. Without a colon the count is npos, which takes the rest of the line.
    HlsTag tag{line.substr(1, colon == std::string_view::npos ? colon : colon - 1),
               {},
               colon != std::string_view::npos};
    // An empty value after a colon still counts as a value; hasValue keeps it apart from a tag
    // with no colon.
    if (tag.hasValue)
        tag.value = line.substr(colon + 1);
    if (!HlsIsTagName(tag.name))
        return Fail("a tag whose name is not upper-case letters, digits and '-': " +
                    HlsQuote(tag.name));
    return OnTag(tag);
}

bool HlsPlaylistParser::OnTag(const HlsTag& tag) {
    for (const TagRule& rule : kTags) {
        if (rule.name != tag.name)
            continue;
        // The first tag of each scope is remembered, both to name it in the message below and, for
        // a master tag, to let Finish choose the kind. Tags of scope Any settle nothing.
        if (rule.scope == Scope::Media && m_mediaTag.empty())
            m_mediaTag = rule.name;
        if (rule.scope == Scope::Master && m_masterTag.empty())
            m_masterTag = rule.name;
        if (!m_mediaTag.empty() && !m_masterTag.empty())
            return Fail("a playlist with both media playlist tags (" + std::string(m_mediaTag) +
                        ") and master playlist tags (" + std::string(m_masterTag) + ")");
        // A rule with a refusal stops the parse, one with a handler is passed on, and one with
        // neither is accepted without a look at its value.
        if (rule.refusal)
            return Fail(TagName(tag) + ": " + rule.refusal);
        return rule.handler ? (this->*rule.handler)(tag) : true;
    }
    return true;  // a tag of no known meaning: ignored, as RFC 8216 6.3.1 asks
}

bool HlsPlaylistParser::NoValue(const HlsTag& tag) {
    return !tag.hasValue || Fail(TagName(tag) + " with a value, which it does not take");
}

// The flag belongs to the caller, one for each tag that may appear a single time in the playlist.
bool HlsPlaylistParser::Once(const HlsTag& tag, bool* seen) {
    if (*seen)
        return Fail(TagName(tag) + " given twice");
    *seen = true;
    return true;
}

bool HlsPlaylistParser::Attributes(const HlsTag& tag, HlsAttributeList* list) {
    std::string problem;
    if (!tag.hasValue || !list->Parse(tag.value, &problem))
        return Fail(TagName(tag) + ": " + (tag.hasValue ? problem : "no attribute list"));
    return true;
}

// The number is stored before it is compared with the limit, so value may hold one that is too
// large when this fails; callers must give up on false.
bool HlsPlaylistParser::ReadCount(const HlsTag& tag, std::uint64_t limit, std::uint64_t* value) {
    if (!tag.hasValue || !ParseHlsDecimalInteger(tag.value, value) || *value > limit)
        return Fail(TagName(tag) + " is not a decimal integer up to " + std::to_string(limit));
    return true;
}

// OnUri numbers segments from mediaSequence as they are added, so a sequence tag that came later
// would not match the numbers already given.
bool HlsPlaylistParser::BeforeSegments(const HlsTag& tag) {
    return m_media.segments.empty() || Fail(TagName(tag) + " after the first segment");
}

bool HlsPlaylistParser::AddRangeBytes(std::uint64_t length) {
    // The total stays at or below the limit, so this subtraction does not wrap, whereas adding a
    // huge length first could.
    if (length > kHlsMaxResourceBytes - m_rangeBytes)
        return Fail("sub-ranges that add up to more than " + std::to_string(kHlsMaxResourceBytes) +
                    " bytes");
    m_rangeBytes += length;
    return true;
}

bool HlsPlaylistParser::OnExtm3u(const HlsTag&) { return Fail("#EXTM3U again"); }

bool HlsPlaylistParser::OnVersion(const HlsTag& tag) {
    std::uint64_t version = 0;
    if (!Once(tag, &m_seenVersion) || !ReadCount(tag, 65535, &version))
        return false;
    if (version == 0)
        return Fail("EXT-X-VERSION 0");
    m_media.version = static_cast<unsigned>(version);
    return true;
}

bool HlsPlaylistParser::OnIndependent(const HlsTag& tag) {
    m_media.independentSegments = true;
    return Once(tag, &m_seenIndependent) && NoValue(tag);
}

bool HlsPlaylistParser::OnTargetDuration(const HlsTag& tag) {
    std::uint64_t seconds = 0;
    // The limit is in whole seconds, 21600, so the product below stays within the longest duration
    // allowed; 6 becomes 60000000 ticks.
    if (!Once(tag, &m_seenTarget) ||
        !ReadCount(tag, kHlsMaxSegmentDuration / kHlsTicksPerSecond, &seconds))
        return false;
    if (seconds == 0)
        return Fail("EXT-X-TARGETDURATION 0");
    m_media.targetDuration = static_cast<HlsTicks>(seconds) * kHlsTicksPerSecond;
    return true;
}

bool HlsPlaylistParser::OnMediaSequence(const HlsTag& tag) {
    return Once(tag, &m_seenSequence) && BeforeSegments(tag) &&
           ReadCount(tag, kHlsMaxMediaSequence, &m_media.mediaSequence);
}

bool HlsPlaylistParser::OnDiscontinuitySequence(const HlsTag& tag) {
    // An EXT-X-DISCONTINUITY may stand before the first segment, where BeforeSegments would still
    // let this tag through, so it needs its own test.
    if (m_seenDiscontinuity)
        return Fail(TagName(tag) + " after an EXT-X-DISCONTINUITY");
    return Once(tag, &m_seenDiscontinuitySequence) && BeforeSegments(tag) &&
           ReadCount(tag, kHlsMaxMediaSequence, &m_media.discontinuitySequence);
}

// This does not end the reading: the tag may stand anywhere, and the lines after it are checked
// and used like the others.
bool HlsPlaylistParser::OnEndList(const HlsTag& tag) {
    m_media.endList = true;
    return Once(tag, &m_seenEndList) && NoValue(tag);
}

bool HlsPlaylistParser::OnPlaylistType(const HlsTag& tag) {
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

bool HlsPlaylistParser::OnExtinf(const HlsTag& tag) {
    if (m_pendingInf)
        return Fail("EXTINF twice before one segment URI");
    // Split at the first comma, so a title may contain more of them. "9.009,News, part 1" gives
    // 90090000 ticks and the title "News, part 1".
    const std::size_t comma = tag.value.find(',');
    if (!tag.hasValue || comma == std::string_view::npos)
        return Fail("EXTINF without the comma after its duration");
    if (!ParseHlsDecimalScaled(tag.value.substr(0, comma), kHlsTicksPerSecond,
                               kHlsMaxSegmentDuration, &m_pendingDuration))
        return Fail("EXTINF duration " + HlsQuote(tag.value.substr(0, comma)) +
                    " is not a decimal number of seconds up to 6 hours");
    m_pendingTitle = std::string(tag.value.substr(comma + 1));
    // Set only when the whole tag was good. OnUri demands it and clears it, which ties one EXTINF
    // to one URI.
    m_pendingInf = true;
    return true;
}

bool HlsPlaylistParser::OnByteRange(const HlsTag& tag) {
    if (m_pendingRange)
        return Fail("EXT-X-BYTERANGE twice before one segment URI");
    std::string problem;
    // m_pendingRangeOffset tells whether an offset was written. If not, OnUri works it out,
    // because that takes the URI, which is not known yet.
    if (!tag.hasValue ||
        !HlsParseByteRange(tag.value, false, &m_range, &m_pendingRangeOffset, &problem))
        return Fail("EXT-X-BYTERANGE " + problem);
    m_pendingRange = true;
    return true;
}

// Two flags with different lives: the pending one marks the next segment and is cleared with it,
// while the seen one stays for OnDiscontinuitySequence.
bool HlsPlaylistParser::OnDiscontinuity(const HlsTag& tag) {
    m_seenDiscontinuity = true;
    m_pendingDiscontinuity = true;
    return NoValue(tag);
}

bool HlsPlaylistParser::OnUri(std::string_view uri) {
    std::string problem;
    // A variant waiting for its URI takes the line before segments are considered, so a master
    // playlist needs no EXTINF.
    if (m_pendingVariant) {
        m_variant.uri = ResolveHlsUri(m_url, uri, &problem);
        if (m_variant.uri.empty())
            return Fail("variant URI " + HlsQuoteUri(uri) + ": " + problem);
        m_variants.push_back(std::move(m_variant));
        // The moved-from variant is replaced with a new one, so that nothing of it carries over
        // into the next.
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
        return Fail("segment URI " + HlsQuoteUri(uri) + ": " + problem);
    segment.duration = m_pendingDuration;
    segment.title = std::move(m_pendingTitle);
    // With a media sequence of 100 the third segment gets 102. The bounds on both terms keep the
    // sum from overflowing.
    segment.sequence = m_media.mediaSequence + m_media.segments.size();
    if (m_pendingRange) {
        segment.range = m_range;
        if (!m_pendingRangeOffset) {
            // From where the previous segment's sub-range of the same resource ends.
            const HlsSegment* previous =
                m_media.segments.empty() ? nullptr : &m_media.segments.back();
            // A length of 0 means the whole resource, which has no known end to go on from. The
            // resolved URIs are compared, so different spellings that resolve alike count as the
            // same resource.
            if (!previous || previous->range.length == 0 || previous->uri != segment.uri)
                return Fail(
                    "EXT-X-BYTERANGE without an offset, and the segment before is not "
                    "a sub-range of the same resource");
            // After a sub-range of 1000 bytes at 0, one of 500 without an offset starts at 1000,
            // and the next such one at 1500.
            segment.range.offset = previous->range.offset + previous->range.length;
            if (segment.range.length > kHlsMaxResourceBytes - segment.range.offset)
                return Fail("EXT-X-BYTERANGE past " + std::to_string(kHlsMaxResourceBytes) +
                            " bytes");
        }
    }
    // Segments that are whole resources add 0, so only sub-ranges count towards the total.
    if (!AddRangeBytes(segment.range.length))
        return false;
    segment.discontinuity = m_pendingDiscontinuity;
    // The key and map are shared with the segments and not cleared below: they stay in force for
    // the segments that follow until a tag changes them.
    segment.key = m_key;
    segment.map = m_map;
    m_media.segments.push_back(std::move(segment));
    // Only what belongs to a single segment is reset, and only after it was added.
    m_pendingInf = m_pendingRange = m_pendingDiscontinuity = false;
    return true;
}

bool HlsPlaylistParser::Finish(HlsPlaylist* playlist) {
    // Text with no media or master tag at all falls through to the media checks and is refused
    // there for its missing target duration.
    if (!m_masterTag.empty())
        return FinishMaster(playlist);
    if (m_pendingInf || m_pendingRange)
        return Fail(m_pendingInf ? "EXTINF without its segment URI"
                                 : "EXT-X-BYTERANGE without its segment");
    if (!m_seenTarget)
        return Fail("a media playlist without EXT-X-TARGETDURATION");
    // A live playlist may have no segments yet; one that is ended or VOD will not get any more, so
    // there would be nothing to play.
    if (m_media.segments.empty() && !m_media.Live())
        return Fail("a finished media playlist without segments");
    playlist->kind = HlsPlaylist::Kind::Media;
    playlist->media = std::move(m_media);
    return true;
}

// Looks at the start only and promises nothing about the rest, which the parser may still refuse.
// The view is a copy, so trimming it leaves the caller's alone.
bool LooksLikeHlsPlaylist(std::string_view head) {
    if (head.compare(0, 3, "\xEF\xBB\xBF") == 0)
        head.remove_prefix(3);
    if (head.compare(0, 7, "#EXTM3U") != 0)
        return false;
    head.remove_prefix(7);
    // The name must end here, so "#EXTM3U8" does not match, while a head that stops right after
    // the name does.
    return head.empty() || head[0] == '\n' || head.compare(0, 2, "\r\n") == 0;
}

HlsPlaylist ParseHlsPlaylist(std::string_view text, const std::wstring& playlistUrl) {
    return HlsPlaylistParser(playlistUrl).Run(text);
}
