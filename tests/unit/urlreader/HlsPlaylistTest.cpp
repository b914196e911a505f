/*
 * Checks ParseHlsPlaylist, which turns playlist text and the address it came from into a media
 * playlist, a master playlist or a refusal with a reason. Lines joins tags into a text and Parse
 * hands it over with a default https address. Accepted texts are checked through the media or
 * master part that goes with their kind, and refused ones by a phrase in the problem. Variants
 * that are dropped without refusing the playlist show up in the notes. The last test covers
 * LooksLikeHlsPlaylist, which judges by the first line alone.
 */
#include "urlreader/HlsPlaylist.h"

#include <gtest/gtest.h>

#include <string>

#include "urlreader/HttpUrl.h"

namespace {

// Relative URIs resolve against /vod/show/, and the query must not turn up in the results. The
// https scheme matters too: because of it a plain http segment or key URI is refused in the
// refusal table.
const std::wstring kBase = L"https://cdn.test/vod/show/index.m3u8?token=1";

// The line end follows the last line too. An empty string becomes a blank line, which the parser
// skips, so a table can leave out a tag by passing an empty one.
std::string Lines(std::initializer_list<const char*> lines, const char* end = "\n") {
    std::string text;
    for (const char* line : lines)
        text += std::string(line) + end;
    return text;
}

HlsPlaylist Parse(const std::string& text, const std::wstring& base = kBase) {
    return ParseHlsPlaylist(text, base);
}

// Makes a wide URI printable in a failure message; the comparisons are made on the wide strings
// themselves.
std::string Narrow(const std::wstring& s) { return UrlForDiagnostics(s); }

// Runs one playlist with both kinds of line end. Its URI lines take different forms: relative to
// the directory, upwards with .., with a host but no scheme, absolute, and from the root.
// Resolving removes dot segments and the #frag part but keeps the segment's own query.
TEST(HlsMediaPlaylist, SegmentsCarryResolvedUrisDurationsTitlesAndSequenceNumbers) {
    const std::string text = Lines({
        "#EXTM3U",
        "#EXT-X-VERSION:3",
        "#EXT-X-TARGETDURATION:10",
        "#EXT-X-MEDIA-SEQUENCE:7",
        "#EXT-X-PLAYLIST-TYPE:VOD",
        "#EXT-X-INDEPENDENT-SEGMENTS",
        "",
        "# a comment, and a blank line above",
        "#EXTINF:9.009,Opening \xC3\xA9",
        "seg0.ts",
        "#EXTINF:10,",
        "../other/seg1.ts?x=1#frag",
        "#EXTINF:3.,",
        "//mirror.test/a/./b/../seg2.ts",
        "#EXTINF:.5,",
        "https://abs.test/seg3.ts",
        "#EXTINF:0.00000019,",
        "/root/seg4.ts",
        "#EXT-X-ENDLIST",
    });
    for (const char* end : {"\n", "\r\n"}) {
        SCOPED_TRACE(end[0] == '\r' ? "CRLF" : "LF");
        std::string variant = text;
        if (end[0] == '\r') {
            variant.clear();
            for (const char c : text)
                variant += c == '\n' ? std::string("\r\n") : std::string(1, c);
        }
        // Just the final \n goes, so the CRLF text ends in a lone CR, and EXT-X-ENDLIST must still
        // be recognised there.
        variant.pop_back();  // the last line without its line end
        const HlsPlaylist p = Parse(variant);
        ASSERT_EQ(p.kind, HlsPlaylist::Kind::Media) << p.problem;
        const HlsMediaPlaylist& m = p.media;
        EXPECT_EQ(m.version, 3u);
        EXPECT_EQ(m.targetDuration, 10 * kHlsTicksPerSecond);
        EXPECT_EQ(m.type, HlsPlaylistType::Vod);
        EXPECT_TRUE(m.endList && !m.Live() && m.independentSegments);
        // Durations are in units of 100 ns, 10000000 to the second: 9.009 s is 90090000 and .5 s
        // is 5000000. Digits past the seventh decimal are cut, so 0.00000019 s gives 1 where
        // rounding would give 2.
        const struct {
            const wchar_t* uri;
            HlsTicks duration;
            const char* title;
        } expected[] = {
            {L"https://cdn.test/vod/show/seg0.ts", 90090000, "Opening \xC3\xA9"},
            {L"https://cdn.test/vod/other/seg1.ts?x=1", 100000000, ""},
            {L"https://mirror.test/a/seg2.ts", 30000000, ""},
            {L"https://abs.test/seg3.ts", 5000000, ""},
            {L"https://cdn.test/root/seg4.ts", 1, ""},  // 190 ns: cut to 100 ns units
        };
        // This has to stop the test on a mismatch, because the loop indexes expected by the number
        // of segments parsed.
        ASSERT_EQ(m.segments.size(), std::size(expected));
        for (std::size_t i = 0; i < m.segments.size(); ++i) {
            const HlsSegment& s = m.segments[i];
            EXPECT_EQ(s.uri, expected[i].uri) << Narrow(s.uri);
            EXPECT_EQ(s.duration, expected[i].duration) << i;
            EXPECT_EQ(s.title, expected[i].title);
            EXPECT_EQ(s.sequence, 7 + i);
            // A length of 0 means that no byte range was given and the segment is the whole
            // resource.
            EXPECT_EQ(s.range.length, 0u);
            EXPECT_FALSE(s.key || s.map || s.discontinuity);
        }
    }
}

// A playlist is live while it may still grow. EXT-X-ENDLIST ends that for an EVENT playlist and
// for one without a type, and VOD rules it out by itself, even without EXT-X-ENDLIST.
TEST(HlsMediaPlaylist, LiveAndEventPlaylistsAreLiveUntilTheyEnd) {
    const struct {
        const char* type;
        const char* end;
        bool live;
    } cases[] = {
        {"", "", true},
        {"#EXT-X-PLAYLIST-TYPE:EVENT", "", true},
        {"#EXT-X-PLAYLIST-TYPE:EVENT", "#EXT-X-ENDLIST", false},
        {"#EXT-X-PLAYLIST-TYPE:VOD", "", false},
        {"", "#EXT-X-ENDLIST", false},
    };
    for (const auto& c : cases) {
        const HlsPlaylist p = Parse(
            Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", c.type, "#EXTINF:2,", "a.ts", c.end}));
        ASSERT_EQ(p.kind, HlsPlaylist::Kind::Media) << p.problem;
        EXPECT_EQ(p.media.Live(), c.live) << c.type << " " << c.end;
    }
    // A live playlist may be empty for now; a finished one may not.
    EXPECT_EQ(Parse(Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2"})).kind, HlsPlaylist::Kind::Media);
    EXPECT_EQ(Parse(Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXT-X-ENDLIST"})).kind,
              HlsPlaylist::Kind::Refused);
}

TEST(HlsMediaPlaylist, ByteRangesWithoutOffsetFollowThePreviousSubRangeOfTheSameResource) {
    const HlsPlaylist p = Parse(Lines({
        "#EXTM3U",
        "#EXT-X-TARGETDURATION:4",
        "#EXT-X-BYTERANGE:1000@0",
        "#EXTINF:4,",
        "all.ts",
        "#EXTINF:4,",
        "#EXT-X-BYTERANGE:500",  // before or after EXTINF: both apply to the next URI
        "all.ts",
        "#EXT-X-BYTERANGE:200@5000",
        "#EXTINF:4,",
        "other.ts",
        "#EXT-X-BYTERANGE:300",
        "#EXTINF:4,",
        "other.ts",
        "#EXTINF:4,",
        "whole.ts",
        "#EXT-X-ENDLIST",
    }));
    ASSERT_EQ(p.kind, HlsPlaylist::Kind::Media) << p.problem;
    // Offset and length. The first range ends at 1000, so the 500 bytes without an offset begin
    // there; in the same way 5000 + 200 = 5200 starts the second range of other.ts. whole.ts has
    // no tag, which shows as length 0.
    const std::pair<std::uint64_t, std::uint64_t> ranges[] = {
        {0, 1000}, {1000, 500}, {5000, 200}, {5200, 300}, {0, 0}};
    ASSERT_EQ(p.media.segments.size(), std::size(ranges));
    for (std::size_t i = 0; i < std::size(ranges); ++i) {
        EXPECT_EQ(p.media.segments[i].range.offset, ranges[i].first) << i;
        EXPECT_EQ(p.media.segments[i].range.length, ranges[i].second) << i;
    }
}

// Maps and keys stay in force until another tag replaces them, while a discontinuity marks just
// the next segment. The order of the tags therefore decides the result: init2.mp4 is named after
// k1 and before k2, so it belongs to k1 although the segment that follows uses k2.
TEST(HlsMediaPlaylist, MapsKeysAndDiscontinuitiesApplyToTheSegmentsAfterThem) {
    const HlsPlaylist p = Parse(Lines({
        "#EXTM3U",
        "#EXT-X-VERSION:7",
        "#EXT-X-TARGETDURATION:2",
        "#EXT-X-MEDIA-SEQUENCE:258",
        "#EXT-X-MAP:URI=\"init.mp4\",BYTERANGE=\"720@0\"",
        "#EXTINF:2,",
        "s0.m4s",
        "#EXT-X-KEY:METHOD=AES-128,URI=\"keys/k1?id=1\",IV=0x000102030405060708090a0B0C0D0E0F,"
        "KEYFORMAT=\"identity\",KEYFORMATVERSIONS=\"1/2\"",
        "#EXTINF:2,",
        "s1.m4s",
        "#EXT-X-DISCONTINUITY",
        "#EXT-X-MAP:URI=\"init2.mp4\"",
        "#EXT-X-KEY:METHOD=AES-128,URI=\"https://keys.test/k2\"",
        "#EXTINF:2,",
        "s2.m4s",
        "#EXT-X-KEY:METHOD=NONE",
        "#EXTINF:2,",
        "s3.m4s",
        "#EXT-X-ENDLIST",
    }));
    ASSERT_EQ(p.kind, HlsPlaylist::Kind::Media) << p.problem;
    const std::vector<HlsSegment>& s = p.media.segments;
    ASSERT_EQ(s.size(), 4u);
    ASSERT_TRUE(s[0].map && s[1].map && s[2].map && s[3].map);
    EXPECT_EQ(s[0].map, s[1].map);
    EXPECT_EQ(s[0].map->uri, L"https://cdn.test/vod/show/init.mp4");
    EXPECT_EQ(s[0].map->range.offset, 0u);
    EXPECT_EQ(s[0].map->range.length, 720u);
    // The first map stands before the first key, so it is not encrypted.
    EXPECT_FALSE(s[0].map->key);
    EXPECT_EQ(s[2].map->uri, L"https://cdn.test/vod/show/init2.mp4");
    EXPECT_EQ(s[2].map->range.length, 0u);
    EXPECT_EQ(s[2].map, s[3].map);
    EXPECT_FALSE(s[0].key);
    ASSERT_TRUE(s[1].key && s[2].key);
    EXPECT_EQ(s[1].key->uri, L"https://cdn.test/vod/show/keys/k1?id=1");
    EXPECT_TRUE(s[1].key->hasIv);
    // The hex digits of the IV spell the bytes 0 to 15 in order and in mixed case, so a reversed
    // byte order or a misread digit shows up at its index.
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(s[1].key->iv[i], i);
    EXPECT_EQ(s[2].key->uri, L"https://keys.test/k2");
    // Without an IV attribute HLS uses the media sequence number as the IV, so hasIv must stay
    // false for the two cases to be told apart.
    EXPECT_FALSE(s[2].key->hasIv);
    EXPECT_EQ(s[2].map->key, s[1].key) << "a map is encrypted by the key in force where it is";
    // METHOD=NONE ends the encryption that k2 began, while the map carries on.
    EXPECT_FALSE(s[3].key);
    // The first segment is 258, so the fourth is 258 + 3 = 261.
    EXPECT_EQ(s[3].sequence, 261u);
    const bool discontinuities[] = {false, false, true, false};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(s[i].discontinuity, discontinuities[i]) << i;
}

// These tags do not change which bytes make up a segment, so skipping them is harmless to the
// result. EXT-X-GAP and EXT-X-DEFINE do, and the refusal table expects those to be refused.
TEST(HlsMediaPlaylist, TagsThatLeaveTheBytesAloneAreIgnored) {
    const char* ignored[] = {
        "#EXT-X-PROGRAM-DATE-TIME:2010-02-19T14:54:23.031+08:00",
        "#EXT-X-DATERANGE:ID=\"ad\",START-DATE=\"2010-02-19T14:54:23Z\"",
        "#EXT-X-BITRATE:800",
        "#EXT-X-START:TIME-OFFSET=-10.5,PRECISE=YES",
        "#EXT-X-ALLOW-CACHE:NO",
        "#EXT-X-PART:DURATION=0.5,URI=\"part.mp4\"",
        "#EXT-X-PRELOAD-HINT:TYPE=PART,URI=\"next.mp4\"",
        "#EXT-X-SERVER-CONTROL:CAN-BLOCK-RELOAD=YES",
        "#EXT-X-VENDOR-CUE-OUT:30",
        "#EXT-OATCLS-SCTE35:/DAlAAAAAAAAAP/wFAUAAAACf+/",
        "#EXTX-NEW",
        "#not a tag",
    };
    // The tag goes in three places: in the header, between EXTINF and its URI, and after the last
    // segment. In the middle place it must neither part the duration from its URI nor be taken for
    // the URI itself.
    for (const char* tag : ignored) {
        const HlsPlaylist p = Parse(
            Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", tag, "#EXTINF:2,", tag, "a.ts", tag}));
        ASSERT_EQ(p.kind, HlsPlaylist::Kind::Media) << tag << ": " << p.problem;
        ASSERT_EQ(p.media.segments.size(), 1u) << tag;
        EXPECT_EQ(p.media.segments[0].uri, L"https://cdn.test/vod/show/a.ts");
    }
}

TEST(HlsMasterPlaylist, VariantsCarryTheirAttributesAndResolvedUris) {
    // The base is http here, unlike the default, so the plain http variant in the middle is
    // accepted. Going from an http playlist to an https variant is accepted as well.
    const HlsPlaylist p = Parse(
        Lines({
            "#EXTM3U",
            "#EXT-X-VERSION:6",
            "#EXT-X-INDEPENDENT-SEGMENTS",
            "#EXT-X-SESSION-DATA:DATA-ID=\"com.example.title\",VALUE=\"x\"",
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",NAME=\"main\",DEFAULT=YES,AUTOSELECT=YES",
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",NAME=\"commentary\",URI=\"c/audio.m3u8\"",
            "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"en\",URI=\"subs/en.m3u8\"",
            "#EXT-X-STREAM-INF:BANDWIDTH=1280000,AVERAGE-BANDWIDTH=1000000,CODECS=\"avc1.4d401e,"
            "mp4a.40.2\",RESOLUTION=640x360,FRAME-RATE=29.970,AUDIO=\"aac\",SUBTITLES=\"subs\"",
            "low/index.m3u8",
            "#EXT-X-STREAM-INF:BANDWIDTH=2560000,RESOLUTION=1280x720,PROGRAM-ID=1,HDCP-LEVEL=NONE,"
            "CLOSED-CAPTIONS=NONE",
            "http://cdn.test/mid/index.m3u8",
            "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=86000,URI=\"low/iframe.m3u8\"",
            "#EXT-X-STREAM-INF:BANDWIDTH=7680000",
            "https://hi.test/hi/index.m3u8",
        }),
        L"http://cdn.test/master.m3u8");
    ASSERT_EQ(p.kind, HlsPlaylist::Kind::Master) << p.problem;
    EXPECT_EQ(p.master.version, 6u);
    EXPECT_TRUE(p.master.independentSegments);
    // No note means that no variant was dropped. The group aac has a rendition without a URI,
    // whose sound is inside the variant's own stream, so the variant stays playable; its separate
    // subtitles do not count against it.
    EXPECT_TRUE(p.notes.empty());
    const std::vector<HlsVariant>& v = p.master.variants;
    // The I-frame entry is not counted as a variant, so three remain of the four stream tags.
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].uri, L"http://cdn.test/low/index.m3u8");
    EXPECT_EQ(v[0].bandwidth, 1280000u);
    EXPECT_EQ(v[0].averageBandwidth, 1000000u);
    // The comma lies inside quotes, so it must not end the attribute.
    EXPECT_EQ(v[0].codecs, "avc1.4d401e,mp4a.40.2");
    EXPECT_EQ(v[0].width, 640u);
    EXPECT_EQ(v[0].height, 360u);
    EXPECT_EQ(v[0].audioGroup, "aac");
    EXPECT_EQ(v[1].uri, L"http://cdn.test/mid/index.m3u8");
    EXPECT_EQ(v[1].bandwidth, 2560000u);
    // A numeric attribute that is absent reads as 0, as the width of the third variant does below.
    EXPECT_EQ(v[1].averageBandwidth, 0u);
    EXPECT_EQ(v[1].width, 1280u);
    EXPECT_EQ(v[2].uri, L"https://hi.test/hi/index.m3u8");
    EXPECT_EQ(v[2].width, 0u);
    EXPECT_TRUE(v[2].codecs.empty());
}

// A rendition without a URI is carried in the variant's own stream. If the audio group that a
// variant names has one, the variant can be played by itself; if the renditions all lie elsewhere,
// it would be silent and is left out.
TEST(HlsMasterPlaylist, VariantsWhoseAudioIsOnlyInSeparateRenditionsAreLeftOut) {
    // In the group apart both renditions have a URI of their own, the one in inside has none, and
    // angles is for video what apart is for audio.
    const char* header[] = {
        "#EXTM3U",
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"apart\",NAME=\"en\",URI=\"audio/en.m3u8\"",
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"apart\",NAME=\"de\",URI=\"audio/de.m3u8\"",
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"inside\",NAME=\"en\"",
        "#EXT-X-MEDIA:TYPE=VIDEO,GROUP-ID=\"angles\",NAME=\"far\",URI=\"far.m3u8\"",
    };
    std::string head;
    for (const char* line : header)
        head += std::string(line) + "\n";
    const HlsPlaylist mixed = Parse(head + Lines({
                                               "#EXT-X-STREAM-INF:BANDWIDTH=100,AUDIO=\"apart\"",
                                               "a.m3u8",
                                               "#EXT-X-STREAM-INF:BANDWIDTH=200,AUDIO=\"inside\"",
                                               "b.m3u8",
                                               "#EXT-X-STREAM-INF:BANDWIDTH=300,VIDEO=\"angles\"",
                                               "c.m3u8",
                                           }));
    ASSERT_EQ(mixed.kind, HlsPlaylist::Kind::Master) << mixed.problem;
    // Dropping variants is not a failure: b.m3u8 remains, and the notes, in playlist order, say
    // why the other two are missing.
    ASSERT_EQ(mixed.master.variants.size(), 1u);
    EXPECT_EQ(mixed.master.variants[0].bandwidth, 200u);
    ASSERT_EQ(mixed.notes.size(), 2u);
    EXPECT_NE(mixed.notes[0].find("BANDWIDTH 100 is left out: its audio"), std::string::npos)
        << mixed.notes[0];
    EXPECT_NE(mixed.notes[1].find("BANDWIDTH 300 is left out: its video"), std::string::npos)
        << mixed.notes[1];

    // With its one variant dropped the playlist is refused, since nothing is left to play.
    const HlsPlaylist none =
        Parse(head + Lines({"#EXT-X-STREAM-INF:BANDWIDTH=100,AUDIO=\"apart\"", "a.m3u8"}));
    EXPECT_EQ(none.kind, HlsPlaylist::Kind::Refused);
    EXPECT_NE(none.problem.find("no variant that the reader can play"), std::string::npos)
        << none.problem;
    // A group that no EXT-X-MEDIA tag defines is a mistake in the playlist itself, so it gets its
    // own reason and not the one about playable variants.
    const HlsPlaylist unknown =
        Parse(head + Lines({"#EXT-X-STREAM-INF:BANDWIDTH=100,AUDIO=\"nowhere\"", "a.m3u8"}));
    EXPECT_EQ(unknown.kind, HlsPlaylist::Kind::Refused);
    EXPECT_NE(unknown.problem.find("names no EXT-X-MEDIA group"), std::string::npos)
        << unknown.problem;
}

// Each case breaks one rule of a playlist that is otherwise accepted; the diagnostic must
// say which, and on which line when it is a line's fault.
TEST(HlsPlaylistRefusal, EachBrokenRuleIsRefusedWithItsReason) {
    // Several texts sit one step past a limit: 21601 s is one second over 6 hours, 21600.0000001 s
    // is 100 ns over, 4611686018427387905 is 2^62 + 1, and 18446744073709551616 is 2^64, which
    // does not fit a 64-bit integer. A range of 922337203685 bytes at offset 1 ends one byte too
    // far, while at offset 0 it fits and the further byte of b.ts exceeds the sum. The line of #
    // and 8192 x is 8193 bytes long.
    const struct {
        // A std::string built with a length can hold a NUL. In the case that has one, 8 bytes of
        // the #EXTM3U line, 10 of #EXTINF:2, the NUL and the \n make the 20 passed.
        std::string text;
        // A part of the problem text, matched literally, so rewording a message in the parser
        // means changing it here too. Where the phrase includes a line number, that is checked
        // along with it.
        const char* reason;
    } cases[] = {
        {"", "an empty playlist"},
        {"garbage\n", "line 1: the first line is not #EXTM3U"},
        {"#EXTM3U \n", "line 1: the first line is not #EXTM3U"},
        {"\xEF\xBB\xBF#EXTM3U\n", "byte order mark"},
        {"#EXTM3U\n#EXTM3U\n", "line 2: #EXTM3U again"},
        {"#EXTM3U\n#EXTINF:1,\na.ts\n",
         "at the end: a media playlist without EXT-X-TARGETDURATION"},
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:0"}), "EXT-X-TARGETDURATION 0"},
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXT-X-TARGETDURATION:2"}),
         "line 3: EXT-X-TARGETDURATION given twice"},
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:21601"}), "is not a decimal integer up to"},
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXTINF:-1,radio", "a.mp3"}),
         "line 3: EXTINF duration \"-1\" is not a decimal number"},
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXTINF:2", "a.ts"}),
         "EXTINF without the comma"},
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXTINF:1e3,", "a.ts"}),
         "is not a decimal number"},
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXTINF:21600.0000001,", "a.ts"}),
         "up to 6 hours"},
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXTINF:2,", "#EXTINF:2,", "a.ts"}),
         "line 4: EXTINF twice before one segment URI"},
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "a.ts"}),
         "line 3: a URI line without an EXTINF"},
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXTINF:2,"}),
         "at the end: EXTINF without its segment URI"},
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXTINF:2,", "a.ts",
                "#EXT-X-MEDIA-SEQUENCE:3"}),
         "line 5: EXT-X-MEDIA-SEQUENCE after the first segment"},
        {Lines(
             {"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXT-X-MEDIA-SEQUENCE:18446744073709551616"}),
         "EXT-X-MEDIA-SEQUENCE is not a decimal integer"},
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXT-X-MEDIA-SEQUENCE:4611686018427387905"}),
         "EXT-X-MEDIA-SEQUENCE is not a decimal integer up to 4611686018427387904"},
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXT-X-ENDLIST:YES"}),
         "EXT-X-ENDLIST with a value"},
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXT-X-PLAYLIST-TYPE:LIVE"}),
         "EXT-X-PLAYLIST-TYPE is neither VOD nor EVENT"},
        {Lines({"#EXTM3U", "#EXT-X-VERSION:0"}), "EXT-X-VERSION 0"},
        {Lines(
             {"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXT-X-BYTERANGE:100", "#EXTINF:2,", "a.ts"}),
         "EXT-X-BYTERANGE without an offset, and the segment before is not"},
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXT-X-BYTERANGE:100@0", "#EXTINF:2,",
                "a.ts", "#EXT-X-BYTERANGE:100", "#EXTINF:2,", "b.ts"}),
         "the segment before is not a sub-range of the same resource"},
        {Lines(
             {"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXT-X-BYTERANGE:0@0", "#EXTINF:2,", "a.ts"}),
         "EXT-X-BYTERANGE is empty"},
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXT-X-BYTERANGE:922337203685@1",
                "#EXTINF:2,", "a.ts"}),
         "ends past 922337203685 bytes"},
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXT-X-BYTERANGE:922337203685@0",
                "#EXTINF:2,", "a.ts", "#EXT-X-BYTERANGE:1@0", "#EXTINF:2,", "b.ts"}),
         "sub-ranges that add up to more than"},
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXT-X-BYTERANGE:10 @0"}),
         "EXT-X-BYTERANGE is not <length>[@<offset>]"},
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXT-X-BYTERANGE:1@0", "#EXTINF:2,"}),
         "at the end: EXTINF without its segment URI"},
        // Keys.
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k\""}),
         "line 3: EXT-X-KEY: METHOD=SAMPLE-AES is not supported"},
        {Lines(
             {"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXT-X-KEY:METHOD=SAMPLE-AES-CTR,URI=\"k\""}),
         "METHOD=SAMPLE-AES-CTR is not supported"},
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXT-X-KEY:METHOD=AES-256,URI=\"k\""}),
         "METHOD=AES-256 is not a known method"},
        {Lines(
             {"#EXTM3U", "#EXT-X-TARGETDURATION:2",
              "#EXT-X-KEY:METHOD=AES-128,URI=\"k\",KEYFORMAT=\"com.apple.streamingkeydelivery\""}),
         "KEYFORMAT=\"com.apple.streamingkeydelivery\" is not supported (only identity)"},
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2",
                "#EXT-X-KEY:METHOD=AES-128,URI=\"k\",KEYFORMATVERSIONS=\"2/3\""}),
         "KEYFORMATVERSIONS=\"2/3\" does not list 1"},
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXT-X-KEY:METHOD=AES-128"}), "no URI"},
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXT-X-KEY:URI=\"k\""}), "no METHOD"},
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXT-X-KEY:METHOD=NONE,URI=\"k\""}),
         "METHOD=NONE with other attributes"},
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2",
                "#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=0x0102"}),
         "IV is not 128 bits"},
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2",
                "#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=\"0x000102030405060708090a0b0c0d0e0f\""}),
         "IV must not be quoted"},
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXT-X-KEY:METHOD=AES-128,URI=\"skd://k\""}),
         "EXT-X-KEY URI \"skd://k\": a URI that is not http or https"},
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2",
                "#EXT-X-KEY:METHOD=AES-128,URI=\"http://keys.test/k\""}),
         "a plain http URI in an https playlist"},
        // Initialization sections.
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXT-X-MAP:BYTERANGE=\"1@0\""}),
         "EXT-X-MAP: no URI"},
        {Lines(
             {"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXT-X-MAP:URI=\"i.mp4\",BYTERANGE=\"100\""}),
         "EXT-X-MAP BYTERANGE has no offset"},
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXT-X-MAP:URI=\"i.mp4\",BYTERANGE=100@0"}),
         "BYTERANGE is not a quoted string"},
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXT-X-KEY:METHOD=AES-128,URI=\"k\"",
                "#EXT-X-MAP:URI=\"i.mp4\""}),
         "EXT-X-MAP encrypted by an EXT-X-KEY without IV"},
        // Segment URIs.
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXTINF:2,", "ftp://cdn.test/a.ts"}),
         "line 4: segment URI \"ftp://cdn.test/a.ts\": a URI that is not http or https"},
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXTINF:2,", "file:///etc/passwd"}),
         "a URI that is not http or https"},
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXTINF:2,", "http://cdn.test/a.ts"}),
         "a plain http URI in an https playlist"},
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXTINF:2,", "a b.ts"}),
         "a URI with a character that URIs do not allow"},
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXTINF:2,", "a.ts "}),
         "a URI with a character that URIs do not allow"},
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXTINF:2,", "https:///a.ts"}),
         "a URI that names no host"},
        // Tags that would change what is fetched.
        {Lines({"#EXTM3U", "#EXT-X-DEFINE:NAME=\"x\",VALUE=\"y\""}),
         "line 2: EXT-X-DEFINE: variables inside URIs are not supported"},
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXTINF:2,", "#EXT-X-GAP", "a.ts"}),
         "EXT-X-GAP: segments marked as gaps"},
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXT-X-SKIP:SKIPPED-SEGMENTS=3"}),
         "EXT-X-SKIP: delta updates"},
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXT-X-I-FRAMES-ONLY"}),
         "I-frame-only playlists are not supported"},
        {Lines({"#EXTM3U", "#EXT-X-VERSION:3", "#EXTINF :2,", "a.ts"}),
         "line 3: a tag whose name is not"},
        {Lines({"#EXTM3U", "#EXT-X-ENDLIST "}), "a tag whose name is not"},
        // The text itself.
        {"#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\ta\na.ts\n", "line 3: a control character"},
        {"#EXTM3U\r\r\n", "line 1: the first line is not #EXTM3U"},
        {"#EXTM3U\n#EXTINF:2,\xC2\x85\n", "line 2: a control character"},
        {"#EXTM3U\n#EXTINF:2,\xC0\xAF\n", "line 2: a line that is not UTF-8"},
        {"#EXTM3U\n#EXTINF:2,\xED\xA0\x80\n", "line 2: a line that is not UTF-8"},
        {"#EXTM3U\n#EXTINF:2,\xF4\x90\x80\x80\n", "a line that is not UTF-8"},
        {"#EXTM3U\n#EXTINF:2,\xE2\x82\n", "a line that is not UTF-8"},
        {std::string("#EXTM3U\n#EXTINF:2,\0\n", 20), "a control character"},
        {"#EXTM3U\n#" + std::string(8192, 'x') + "\n", "line 2: a line longer than 8192 bytes"},
        // Master playlists.
        {Lines({"#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXT-X-STREAM-INF:BANDWIDTH=1", "a.m3u8"}),
         "both media playlist tags (EXT-X-TARGETDURATION) and master playlist tags "
         "(EXT-X-STREAM-INF)"},
        {Lines({"#EXTM3U", "#EXT-X-STREAM-INF:BANDWIDTH=1", "a.m3u8", "#EXTINF:2,", "b.ts"}),
         "both media playlist tags (EXTINF) and master playlist tags"},
        {Lines({"#EXTM3U", "#EXT-X-STREAM-INF:RESOLUTION=1x1", "a.m3u8"}), "no BANDWIDTH"},
        {Lines({"#EXTM3U", "#EXT-X-STREAM-INF:BANDWIDTH=0", "a.m3u8"}), "BANDWIDTH 0"},
        {Lines({"#EXTM3U", "#EXT-X-STREAM-INF:BANDWIDTH=1000000000001", "a.m3u8"}),
         "past 10^12 bits per second"},
        {Lines({"#EXTM3U", "#EXT-X-STREAM-INF:BANDWIDTH=1,RESOLUTION=1280*720", "a.m3u8"}),
         "RESOLUTION is not WIDTHxHEIGHT"},
        {Lines({"#EXTM3U", "#EXT-X-STREAM-INF:BANDWIDTH=1,FRAME-RATE=fast", "a.m3u8"}),
         "FRAME-RATE is not a decimal number"},
        {Lines({"#EXTM3U", "#EXT-X-STREAM-INF:BANDWIDTH=1,CODECS=avc1", "a.m3u8"}),
         "CODECS is not a quoted string"},
        {Lines({"#EXTM3U", "#EXT-X-STREAM-INF:BANDWIDTH=1", "#EXT-X-STREAM-INF:BANDWIDTH=2"}),
         "EXT-X-STREAM-INF twice before one variant URI"},
        {Lines({"#EXTM3U", "#EXT-X-STREAM-INF:BANDWIDTH=1"}),
         "at the end: EXT-X-STREAM-INF without its variant URI"},
        {Lines({"#EXTM3U", "#EXT-X-STREAM-INF:BANDWIDTH=1", "rtmp://live.test/a"}),
         "variant URI \"rtmp://live.test/a\": a URI that is not http or https"},
        {Lines({"#EXTM3U", "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"x\""}),
         "a master playlist without EXT-X-STREAM-INF"},
        {Lines({"#EXTM3U", "#EXT-X-MEDIA:TYPE=TEXT,GROUP-ID=\"a\",NAME=\"x\""}),
         "TYPE=TEXT is not a known type"},
        {Lines({"#EXTM3U", "#EXT-X-MEDIA:TYPE=AUDIO,NAME=\"x\""}), "no TYPE, GROUP-ID or NAME"},
        {Lines(
             {"#EXTM3U", "#EXT-X-MEDIA:TYPE=CLOSED-CAPTIONS,GROUP-ID=\"c\",NAME=\"x\",URI=\"u\""}),
         "CLOSED-CAPTIONS with a URI"},
        {Lines({"#EXTM3U", "#EXT-X-SESSION-KEY:METHOD=SAMPLE-AES,URI=\"skd://k\""}),
         "EXT-X-SESSION-KEY: METHOD=SAMPLE-AES is not supported"},
        {Lines({"#EXTM3U", "#EXT-X-SESSION-KEY:METHOD=NONE"}),
         "EXT-X-SESSION-KEY with METHOD=NONE"},
        // Attribute lists (RFC 8216 4.2).
        {Lines({"#EXTM3U", "#EXT-X-STREAM-INF:BANDWIDTH=1, RESOLUTION=1x1", "a.m3u8"}),
         "an attribute name other than upper-case letters"},
        {Lines({"#EXTM3U", "#EXT-X-STREAM-INF:bandwidth=1", "a.m3u8"}),
         "an attribute name other than upper-case letters"},
        {Lines({"#EXTM3U", "#EXT-X-STREAM-INF:BANDWIDTH=1,BANDWIDTH=2", "a.m3u8"}),
         "BANDWIDTH given twice"},
        {Lines({"#EXTM3U", "#EXT-X-STREAM-INF:BANDWIDTH=1,", "a.m3u8"}),
         "BANDWIDTH is not followed by a comma and another attribute"},
        {Lines({"#EXTM3U", "#EXT-X-STREAM-INF:BANDWIDTH=1,CODECS=\"avc1", "a.m3u8"}),
         "CODECS has no closing quote"},
        {Lines({"#EXTM3U", "#EXT-X-STREAM-INF:BANDWIDTH=,CODECS=\"a\"", "a.m3u8"}),
         "BANDWIDTH has no value"},
        {Lines({"#EXTM3U", "#EXT-X-STREAM-INF:BANDWIDTH=1x", "a.m3u8"}),
         "BANDWIDTH is not a decimal integer"},
        {Lines({"#EXTM3U", "#EXT-X-STREAM-INF:BANDWIDTH", "a.m3u8"}),
         "an attribute without a name"},
        {Lines({"#EXTM3U", "#EXT-X-STREAM-INF:", "a.m3u8"}), "an empty attribute list"},
        {Lines({"#EXTM3U", "#EXT-X-STREAM-INF", "a.m3u8"}), "EXT-X-STREAM-INF: no attribute list"},
    };
    for (const auto& c : cases) {
        const HlsPlaylist p = Parse(c.text);
        EXPECT_EQ(p.kind, HlsPlaylist::Kind::Refused) << c.reason;
        // The kind alone would not prove much, since a text may break more than one rule. The one
        // with EXT-X-VERSION:0 also lacks a target duration, and the phrase shows which check
        // refused it.
        EXPECT_NE(p.problem.find(c.reason), std::string::npos)
            << "wanted: " << c.reason << "\n   got: " << p.problem;
    }
}

// Segments, variants and line length are tried at the bound, which is still accepted, and one past
// it. Renditions and the size of the whole text are tried one past the bound.
TEST(HlsPlaylistLimits, CountsAndLengthsPastTheirBoundsAreRefused) {
    // The segments share one URI, since their number matters here and not their addresses.
    // EXT-X-ENDLIST makes the playlist a finished one, so n must be at least 1 for it to be
    // accepted.
    auto segments = [](std::size_t n) {
        std::string text = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n";
        for (std::size_t i = 0; i < n; ++i)
            text += "#EXTINF:1,\ns.ts\n";
        return text + "#EXT-X-ENDLIST\n";
    };
    EXPECT_EQ(Parse(segments(kHlsMaxSegments)).media.segments.size(), kHlsMaxSegments);
    const HlsPlaylist many = Parse(segments(kHlsMaxSegments + 1));
    EXPECT_NE(many.problem.find("more than 30000 segments"), std::string::npos) << many.problem;

    // BANDWIDTH starts at 1 because 0 is refused on its own account and would hide the limit on
    // the count.
    auto variants = [](std::size_t n) {
        std::string text = "#EXTM3U\n";
        for (std::size_t i = 0; i < n; ++i)
            text += "#EXT-X-STREAM-INF:BANDWIDTH=" + std::to_string(i + 1) + "\nv.m3u8\n";
        return text;
    };
    EXPECT_EQ(Parse(variants(kHlsMaxVariants)).master.variants.size(), kHlsMaxVariants);
    EXPECT_NE(Parse(variants(kHlsMaxVariants + 1)).problem.find("more than 100 variants"),
              std::string::npos);

    // The loop runs to the bound inclusive and so writes one rendition too many. The text also has
    // no EXT-X-STREAM-INF, which is a reason for refusal in itself, so the test looks for the
    // message about the count.
    std::string renditions = "#EXTM3U\n";
    for (std::size_t i = 0; i <= kHlsMaxRenditions; ++i)
        renditions += "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"n\"\n";
    EXPECT_NE(Parse(renditions).problem.find("more than 200 renditions"), std::string::npos);

    // A URI line of exactly the longest length is taken, one byte more is not.
    const std::string head = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n";
    // The long line follows an EXTINF, so it is read as a relative URI. It has no line end, so its
    // length is exactly the number of u characters.
    EXPECT_EQ(Parse(head + std::string(kHlsMaxLineBytes, 'u')).kind, HlsPlaylist::Kind::Media);
    EXPECT_NE(Parse(head + std::string(kHlsMaxLineBytes + 1, 'u')).problem.find("longer than"),
              std::string::npos);

    // One valid segment padded with line ends: blank lines are allowed, so the size is the one
    // rule broken. 8 MiB is 8388608 bytes, and the text has 8388609.
    std::string huge = segments(1);
    huge.resize(kHlsMaxPlaylistBytes + 1, '\n');
    EXPECT_NE(Parse(huge).problem.find("longer than 8 MiB"), std::string::npos);
}

// The text may stop right after the tag, but if something follows, it must be a line end: an 8 or
// a space there rules the text out. The tag is matched with its case, so #extm3u does not count.
TEST(HlsPlaylistRecognition, APlaylistIsKnownByItsFirstLine) {
    const struct {
        std::string head;
        bool playlist;
    } cases[] = {
        {"#EXTM3U\n#EXT-X-VERSION:3", true},
        {"#EXTM3U\r\n", true},
        {"#EXTM3U", true},
        {"\xEF\xBB\xBF#EXTM3U\n", true},  // recognised, so that the parser says why it refuses it
        {"#EXTM3U8\n", false},
        {"#EXTM3U \n", false},
        {"#extm3u\n", false},
        {"#EXTM3\n", false},
        {"\x47\x40\x00\x10", false},  // an MPEG-TS packet
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LooksLikeHlsPlaylist(c.head), c.playlist) << c.head;
}

}  // namespace
