// The HLS playlist parser's state and tag handlers, shared by the files that implement it:
// HlsPlaylist.cpp (lines, tags, media playlists), HlsPlaylistKeys.cpp (EXT-X-KEY, EXT-X-MAP)
// and HlsMasterPlaylist.cpp (variants and renditions). Not for use elsewhere: the parser's
// interface is HlsPlaylist.h.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "urlreader/HlsAttributeList.h"
#include "urlreader/HlsPlaylist.h"

struct HlsTag {
    std::string_view name;  // without its '#'
    std::string_view value;
    bool hasValue;  // a ':' follows the name
};

// An AUDIO or VIDEO group of renditions: whether one of them is inside the variant's stream.
struct HlsRenditionGroup {
    std::string type;
    std::string id;
    bool muxed = false;
};

class HlsPlaylistParser {
public:
    explicit HlsPlaylistParser(const std::wstring& url) : m_url(url) {}
    HlsPlaylist Run(std::string_view text);

private:
    enum class Scope { Media, Master, Any };
    using Handler = bool (HlsPlaylistParser::*)(const HlsTag& tag);
    struct TagRule {
        std::string_view name;
        Scope scope;
        Handler handler;      // null: accepted and ignored
        const char* refusal;  // not null: refused, for this reason
    };
    static const TagRule kTags[];

    static std::string TagName(const HlsTag& tag) { return std::string(tag.name); }
    bool Fail(std::string text) {
        m_problem = std::move(text);
        return false;
    }
    bool Line(std::string_view line);
    bool OnTag(const HlsTag& tag);
    bool OnUri(std::string_view uri);
    bool Finish(HlsPlaylist* playlist);
    bool FinishMaster(HlsPlaylist* playlist);

    // Handlers, false after Fail.
    bool NoValue(const HlsTag& tag);
    bool Once(const HlsTag& tag, bool* seen);
    bool Attributes(const HlsTag& tag, HlsAttributeList* list);
    bool ReadCount(const HlsTag& tag, std::uint64_t limit, std::uint64_t* value);
    bool BeforeSegments(const HlsTag& tag);
    bool AddRangeBytes(std::uint64_t length);
    bool OnExtm3u(const HlsTag& tag);
    bool OnVersion(const HlsTag& tag);
    bool OnIndependent(const HlsTag& tag);
    bool OnTargetDuration(const HlsTag& tag);
    bool OnMediaSequence(const HlsTag& tag);
    bool OnDiscontinuitySequence(const HlsTag& tag);
    bool OnEndList(const HlsTag& tag);
    bool OnPlaylistType(const HlsTag& tag);
    bool OnExtinf(const HlsTag& tag);
    bool OnByteRange(const HlsTag& tag);
    bool OnDiscontinuity(const HlsTag& tag);
    bool OnKey(const HlsTag& tag);
    bool OnSessionKey(const HlsTag& tag);
    bool ReadKey(const HlsTag& tag, bool session, std::shared_ptr<const HlsKey>* key);
    bool OnMap(const HlsTag& tag);
    bool OnStreamInf(const HlsTag& tag);
    bool OnMedia(const HlsTag& tag);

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
    std::vector<HlsRenditionGroup> m_groups;
    std::size_t m_renditions = 0;
};
