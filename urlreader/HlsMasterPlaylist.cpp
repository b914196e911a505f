/*
 * Handles the tags of a master playlist: variants and rendition groups are collected as their
 * lines come, and FinishMaster matches them at the end, since a variant may name a group that is
 * declared after it. A variant whose audio or video exists only in separate renditions is left out
 * with a note, and the playlist is refused if none remains.
 */
#include <string>
#include <utility>

#include "urlreader/HlsPlaylistParser.h"
#include "urlreader/HlsPlaylistText.h"
#include "urlreader/HlsUri.h"

// Fills m_variant and sets m_pendingVariant, which stands until the variant's URI has come; a
// second tag or the playlist's end before that is an error.
bool HlsPlaylistParser::OnStreamInf(const HlsTag& tag) {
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
    // An absent attribute passes here, and only a malformed one fails. The frame rate is read just
    // to check its form; its value is not kept.
    const HlsAttr results[] = {
        list.Integer("AVERAGE-BANDWIDTH", &v.averageBandwidth, &problem),
        list.Quoted("CODECS", &text, &problem),
        list.Resolution("RESOLUTION", &v.width, &v.height, &problem),
        list.Decimal("FRAME-RATE", &frameRate, &problem),
    };
    for (const HlsAttr result : results)
        if (result == HlsAttr::Bad)
            return Fail("EXT-X-STREAM-INF: " + problem);
    // Has decides, not text alone: text is shared with the group names below, and an absent
    // attribute must not pick up the value read before it.
    v.codecs = list.Has("CODECS") ? std::string(text) : std::string();
    // The one attribute that must be present, so Absent fails as well; an empty problem then tells
    // a missing value from a malformed one.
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

bool HlsPlaylistParser::OnMedia(const HlsTag& tag) {
    // Counted before anything else, so subtitles count too, and the number of groups stays within
    // the same limit.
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
    // A missing URI is no error: it means that the rendition is carried in the variant's own
    // stream.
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
    // Type and id together name a group, so AUDIO "a" and VIDEO "a" are two.
    HlsRenditionGroup* group = nullptr;
    for (HlsRenditionGroup& g : m_groups)
        if (g.type == type && g.id == id)
            group = &g;
    if (!group) {
        m_groups.push_back(HlsRenditionGroup{std::string(type), std::string(id), false});
        group = &m_groups.back();
    }
    // One rendition without a URI is enough, in whatever order they come: with English in the
    // variant's stream and French at a URI, the group is muxed.
    group->muxed = group->muxed || hasUri == HlsAttr::Absent;
    return true;
}

bool HlsPlaylistParser::FinishMaster(HlsPlaylist* playlist) {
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
        // An unknown group fails the whole playlist, even when this variant has been left out
        // already. The test of playable keeps it to one note if audio and video are both separate.
        for (const auto& [type, id] : groups) {
            if (id->empty())
                continue;
            const HlsRenditionGroup* group = nullptr;
            for (const HlsRenditionGroup& g : m_groups)
                if (g.type == type && g.id == *id)
                    group = &g;
            if (!group)
                return Fail(std::string(type) + "=" + HlsQuote(*id) +
                            " names no EXT-X-MEDIA group");
            if (!group->muxed && playable) {
                playlist->notes.push_back(
                    "the variant of BANDWIDTH " + std::to_string(variant.bandwidth) +
                    " is left out: its " + (type[0] == 'A' ? "audio" : "video") +
                    " is only in separate renditions, which the reader cannot mix in");
                playable = false;
            }
        }
        // The move leaves the entries of m_variants spent, so this can run only once for a
        // playlist.
        if (playable)
            master.variants.push_back(std::move(variant));
    }
    // There was at least one variant and each was left out with a note, so front has an element to
    // return.
    if (master.variants.empty())
        return Fail("no variant that the reader can play (" + playlist->notes.front() + ")");
    playlist->kind = HlsPlaylist::Kind::Master;
    return true;
}
