// HLS playlists (RFC 8216): a master playlist's variants, or a media playlist's segments with
// everything needed to fetch them (absolute URLs, byte ranges, keys, initialization sections).
// The text comes from the network, so it is read strictly and anything that would change
// which bytes are fetched, or how, and is not understood here refuses the whole playlist with
// a diagnostic rather than being played wrongly.
//
// Tags, by what the reader does with them:
//  - used and checked: EXTM3U, EXTINF, EXT-X-TARGETDURATION, -MEDIA-SEQUENCE,
//    -DISCONTINUITY-SEQUENCE, -ENDLIST, -PLAYLIST-TYPE, -BYTERANGE, -DISCONTINUITY, -KEY (NONE,
//    AES-128 with the identity key format), -MAP, -VERSION, -INDEPENDENT-SEGMENTS, -STREAM-INF,
//    -MEDIA (AUDIO and VIDEO groups), -SESSION-KEY (AES-128, identity, or refused).
//  - refused, as they change what to fetch: EXT-X-DEFINE (variables inside URIs), -GAP
//    (segments that must not be fetched), -SKIP (segments left out of a delta update),
//    -I-FRAMES-ONLY (segments that are only I-frames), and the key methods and formats above
//    that are not supported (SAMPLE-AES in any form, another KEYFORMAT).
//  - accepted and ignored, as they leave the bytes alone: EXT-X-PROGRAM-DATE-TIME, -DATERANGE,
//    -BITRATE, -START (playback starts at the first segment, or near a live edge), -ALLOW-CACHE,
//    -I-FRAME-STREAM-INF, -SESSION-DATA, -CONTENT-STEERING (the playlist's own URIs are the
//    default pathway), the low-latency tags (-PART, -PART-INF, -PRELOAD-HINT, -SERVER-CONTROL,
//    -RENDITION-REPORT: the full segments are listed as well), and any other tag, as the RFC
//    asks of clients; "#" lines that are not tags are comments.
//
// Renditions: the reader plays one stream, the variant's own. A variant whose AUDIO or VIDEO
// group has a rendition without URI carries that media itself and is kept; one whose group's
// renditions all have URIs needs a second stream mixed in, which the reader cannot do, so it
// is left out with a note. Subtitles and closed captions are not shown.
//
// No platform types: tested and fuzzed on the host.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Times in 100 ns units, as the graph's reference times.
using HlsTicks = std::int64_t;
constexpr HlsTicks kHlsTicksPerSecond = 10000000;

// Bounds past which a playlist is refused: its bytes, a line (a URI included), its segments
// (a day at 3 s each), variants and renditions, a segment's and the target duration, and
// byte offsets (those of the reader's streams).
constexpr std::size_t kHlsMaxPlaylistBytes = 8u << 20;
constexpr std::size_t kHlsMaxLineBytes = 8192;
constexpr std::size_t kHlsMaxSegments = 30000;
constexpr std::size_t kHlsMaxVariants = 100;
constexpr std::size_t kHlsMaxRenditions = 200;
constexpr HlsTicks kHlsMaxSegmentDuration = 21600 * kHlsTicksPerSecond;  // 6 hours
constexpr std::uint64_t kHlsMaxResourceBytes = 922337203685ull;
// Media sequence numbers stay far enough below 2^63 that a window's last one fits as well.
constexpr std::uint64_t kHlsMaxMediaSequence = (1ull << 62);
// A variant's BANDWIDTH, in bits per second: past any link.
constexpr std::uint64_t kHlsMaxBandwidth = 1000000000000ull;

// A sub-range of a resource; length 0 is the whole resource.
struct HlsByteRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

struct HlsKey {
    std::wstring uri;  // of the 16-byte AES-128 key
    bool hasIv = false;
    std::array<std::uint8_t, 16> iv{};  // when hasIv; otherwise from the media sequence number
};

struct HlsMap {
    std::wstring uri;
    HlsByteRange range;
    std::shared_ptr<const HlsKey> key;  // the key in force where it was declared; null: clear
};

struct HlsSegment {
    std::wstring uri;
    HlsTicks duration = 0;
    std::string title;  // UTF-8, as written
    std::uint64_t sequence = 0;
    HlsByteRange range;
    bool discontinuity = false;         // the stream's timing or format changes before it
    std::shared_ptr<const HlsKey> key;  // null: not encrypted
    std::shared_ptr<const HlsMap> map;  // null: no initialization section (MPEG-TS)
};

enum class HlsPlaylistType { Unstated, Event, Vod };

struct HlsMediaPlaylist {
    unsigned version = 1;
    HlsTicks targetDuration = 0;
    std::uint64_t mediaSequence = 0;
    std::uint64_t discontinuitySequence = 0;
    HlsPlaylistType type = HlsPlaylistType::Unstated;
    bool endList = false;
    bool independentSegments = false;
    std::vector<HlsSegment> segments;

    // Whether segments may still be added: no EXT-X-ENDLIST and not a VOD playlist.
    bool Live() const { return !endList && type != HlsPlaylistType::Vod; }
};

struct HlsVariant {
    std::wstring uri;  // of its media playlist
    std::uint64_t bandwidth = 0;
    std::uint64_t averageBandwidth = 0;  // 0 when not given
    unsigned width = 0;                  // 0 x 0 when RESOLUTION is not given
    unsigned height = 0;
    std::string codecs;
    std::string audioGroup;
    std::string videoGroup;
};

struct HlsMasterPlaylist {
    unsigned version = 1;
    bool independentSegments = false;
    std::vector<HlsVariant> variants;  // those the reader can play, in the playlist's order
};

struct HlsPlaylist {
    enum class Kind { Media, Master, Refused };
    Kind kind = Kind::Refused;
    HlsMediaPlaylist media;
    HlsMasterPlaylist master;
    std::string problem;             // Refused: what is wrong, and on which line
    std::vector<std::string> notes;  // parts left out (variants that cannot be played)
};

// Whether the first bytes of a reply are a playlist's: "#EXTM3U" and the end of the line,
// after a byte order mark too (so that the parser can refuse it with its reason).
bool LooksLikeHlsPlaylist(std::string_view head);

// The playlist in text, whose URIs are resolved against playlistUrl.
HlsPlaylist ParseHlsPlaylist(std::string_view text, const std::wstring& playlistUrl);
