// The HLS playlist parser, and the plans built on what it accepts. The input is a flag byte,
// a playlist, a NUL and a second playlist (a reload of the first). Of an accepted playlist,
// every URI must be an http(s) URL with a host, never plain http under an https playlist;
// durations, counts and byte ranges within their bounds; and the segments, variants and byte
// ranges must be those that a plain count of the text's lines gives. The stream layout over
// it must answer positions only where every size before them is known, and a live window
// must queue each media sequence number once, in order, within its bound.
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/FuzzTargets.h"
#include "urlreader/HlsLiveWindow.h"
#include "urlreader/HlsPlaylist.h"
#include "urlreader/HlsStreamLayout.h"
#include "urlreader/HlsVariantChooser.h"
#include "urlreader/HttpUrl.h"

namespace {

// Splits as the checks need it, independently of the parser. The views point into the caller's
// text, which must outlive them. One carriage return is dropped from a line's end, blank lines are
// kept, and a final newline adds no extra line: "a\r\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// Substr clamps to the length of s, so a line shorter than the prefix compares unequal instead of
// being read past its end.
bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// An absolute http(s) URL with a host, no fragment and nothing a URI cannot hold.
void CheckUrl(const std::wstring& url, bool httpsPlaylist) {
    FUZZ_CHECK(IsHttpUrl(url));
    const bool https = (url[4] | 0x20) == L's';
    FUZZ_CHECK(!httpsPlaylist || https);
    const std::size_t host = url.find(L"://") + 3;
    FUZZ_CHECK(host < url.size() && url[host] != L'/' && url[host] != L'?');
    FUZZ_CHECK(url.find(L'#') == std::wstring::npos);
    for (const wchar_t c : url)
        FUZZ_CHECK(c > 0x20 && c < 0x7F);
}

// The digits of a decimal count that the parser accepted.
std::uint64_t Digits(std::string_view text) {
    // Neither digits nor overflow are checked here, so callers may pass only text the parser has
    // already accepted as a number. Empty text gives 0, which is why the caller also demands a
    // range length above 0.
    std::uint64_t n = 0;
    for (const char c : text)
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    return n;
}

// Works in two passes: the first recounts segments and byte ranges from the raw lines and compares
// them with the parser's, the second checks each segment's own values. Passing the first also
// proves that a playlist which is not live has at least one segment, which CheckLayout relies on.
void CheckMedia(const HlsMediaPlaylist& m, const std::vector<std::string_view>& lines, bool https) {
    FUZZ_CHECK(m.segments.size() <= kHlsMaxSegments);
    FUZZ_CHECK(m.targetDuration > 0 && m.targetDuration <= kHlsMaxSegmentDuration);
    FUZZ_CHECK(m.mediaSequence <= kHlsMaxMediaSequence);
    FUZZ_CHECK(!m.segments.empty() || m.Live());
    // Segments, and the sub-range each EXT-X-BYTERANGE gives, as the lines alone say.
    std::size_t infs = 0;
    std::size_t uris = 0;
    bool pendingRange = false;
    std::string_view range;
    std::uint64_t rangeBytes = 0;
    for (const std::string_view line : lines) {
        infs += StartsWith(line, "#EXTINF:");
        // The tag applies to the next URI line, with other tags allowed in between; a second one
        // before that URI replaces the first. 17 is the length of the prefix, so range holds just
        // "length" or "length@offset".
        if (StartsWith(line, "#EXT-X-BYTERANGE:")) {
            pendingRange = true;
            range = line.substr(17);
        }
        if (line.empty() || line[0] == '#')
            continue;
        // Must come before the indexing below: a parser that dropped a segment would otherwise
        // make this check read past the vector.
        FUZZ_CHECK(uris < m.segments.size());
        const HlsSegment& s = m.segments[uris];
        const HlsSegment* previous = uris ? &m.segments[uris - 1] : nullptr;
        if (!pendingRange) {
            FUZZ_CHECK(s.range.length == 0 && s.range.offset == 0);
        } else {
            const std::size_t at = range.find('@');
            // Without an offset the range continues the previous segment's, so there must be one,
            // and it must name the same resource (checked below).
            FUZZ_CHECK(at != std::string_view::npos || previous);
            FUZZ_CHECK(s.range.length == Digits(range.substr(0, at)) && s.range.length > 0);
            // For "1000@0" followed by a bare "2000" on the same URI, the second range has length
            // 2000 and starts at 0 + 1000 = 1000.
            const std::uint64_t offset = at != std::string_view::npos
                                             ? Digits(range.substr(at + 1))
                                             : previous->range.offset + previous->range.length;
            FUZZ_CHECK(s.range.offset == offset);
            FUZZ_CHECK(at != std::string_view::npos || previous->uri == s.uri);
        }
        rangeBytes += s.range.length;
        FUZZ_CHECK(s.range.offset + s.range.length <= kHlsMaxResourceBytes);
        // A range serves one URI only; the next segment without a tag of its own must come out as
        // a whole resource, with length and offset 0.
        pendingRange = false;
        ++uris;
    }
    // Holds only if every duration tag has its own URI line and the parser neither lost nor
    // invented a segment.
    FUZZ_CHECK(infs == m.segments.size() && uris == m.segments.size());
    FUZZ_CHECK(rangeBytes <= kHlsMaxResourceBytes);
    for (std::size_t i = 0; i < m.segments.size(); ++i) {
        const HlsSegment& s = m.segments[i];
        CheckUrl(s.uri, https);
        FUZZ_CHECK(s.duration >= 0 && s.duration <= kHlsMaxSegmentDuration);
        // Numbers run on without gaps from the playlist's first: with a media sequence of 100, the
        // fourth segment is 103.
        FUZZ_CHECK(s.sequence == m.mediaSequence + i);
        if (s.key)
            CheckUrl(s.key->uri, https);
        // An encrypted initialization section needs an explicit IV, because it has no media
        // sequence number of its own to derive one from. One of the refused seeds puts a key
        // without an IV before a map.
        if (s.map) {
            CheckUrl(s.map->uri, https);
            FUZZ_CHECK(!s.map->key || s.map->key->hasIv);
            FUZZ_CHECK(s.map->range.offset + s.map->range.length <= kHlsMaxResourceBytes);
        }
    }
}

// Each stream tag must have one URI line, and must end up either as a variant or as a note. The
// master seed has three such tags; its I-frame tag has a different prefix and carries its URI as
// an attribute, so it adds to neither count.
void CheckMaster(const HlsPlaylist& p, const std::vector<std::string_view>& lines, bool https) {
    const HlsMasterPlaylist& master = p.master;
    FUZZ_CHECK(!master.variants.empty() && master.variants.size() <= kHlsMaxVariants);
    std::size_t streams = 0;
    std::size_t uris = 0;
    for (const std::string_view line : lines) {
        streams += StartsWith(line, "#EXT-X-STREAM-INF:");
        uris += !line.empty() && line[0] != '#';
    }
    FUZZ_CHECK(streams == uris && streams == master.variants.size() + p.notes.size());
    for (const HlsVariant& v : master.variants) {
        CheckUrl(v.uri, https);
        FUZZ_CHECK(v.bandwidth > 0 && v.bandwidth <= kHlsMaxBandwidth);
    }
}

// Sizes set in an order and of sizes the input picks: positions are answered exactly up to
// the first piece still unknown, and from then on only as NeedSize.
void CheckLayout(const HlsMediaPlaylist& m, FuzzReader& in) {
    // The reader goes on where Run left it, after both texts, so the bytes behind them steer
    // everything below.
    HlsStreamLayout layout(m, in.U32());
    HlsTicks sum = 0;
    for (std::size_t i = 0; i < m.segments.size(); ++i) {
        FUZZ_CHECK(layout.SegmentStart(i) == sum);
        // A segment of zero duration covers no time, so its start cannot be expected to lead back
        // to it.
        if (m.segments[i].duration > 0)
            FUZZ_CHECK(layout.SegmentAt(sum) == i);
        sum += m.segments[i].duration;
    }
    FUZZ_CHECK(layout.Duration() == sum);
    const std::size_t pieces = layout.PieceCount();
    FUZZ_CHECK(pieces >= m.segments.size());
    std::uint64_t exact = layout.ExactBytes();
    // Counts all pieces whose size is known from the start, wherever they lie. It can exceed the
    // exact bytes, which end at the first unknown piece: with sizes 100, unknown and 50, known is
    // 150 and exact is 100.
    std::uint64_t known = 0;
    for (std::size_t i = 0; i < pieces; ++i)
        known += layout.PieceAt(i).sizeKnown ? layout.PieceAt(i).size : 0;
    // A size is taken unless it contradicts the known one or the stream would pass its limit.
    auto set = [&](std::size_t piece, std::uint64_t size) {
        std::string problem;
        const bool was = layout.PieceAt(piece).sizeKnown;
        // A known size may only be repeated. A new one must fit in what the limit leaves;
        // subtracting known from the limit, instead of adding size to known, keeps a huge size
        // from wrapping around.
        const bool fits =
            was ? size == layout.PieceAt(piece).size : size <= kHlsMaxResourceBytes - known;
        FUZZ_CHECK(layout.SetPieceSize(piece, size, &problem) == fits);
        FUZZ_CHECK(fits == problem.empty());
        // Repeating a size already known must not count it twice.
        if (fits && !was)
            known += size;
        return fits;
    };
    // The remainder by pieces needs at least one piece, which holds because Run passes only
    // playlists that are not live, and CheckMedia has found a segment in those. Once the input is
    // used up the reader gives 0, so the loop then simply walks the pieces in order, with size 0.
    for (std::size_t step = 0; step < pieces + 2 && !layout.LengthKnown(); ++step) {
        const std::size_t piece = (in.U16() + step) % pieces;
        set(piece, in.U16());
        FUZZ_CHECK(layout.ExactBytes() >= exact);
        exact = layout.ExactBytes();
        FUZZ_CHECK(layout.EstimatedLength() >= exact);
        HlsStreamLayout::Location at;
        // The remainder spans both sides of the edge: with 10 exact bytes, positions run from 0 to
        // 11, so the last known byte, the edge itself and one past it can all come up.
        const std::uint64_t position = exact ? in.U32() % (exact + 2) : 0;
        switch (layout.Locate(position, &at)) {
        case HlsStreamLayout::Lookup::Found:
            FUZZ_CHECK(position < exact && layout.PieceAt(at.piece).sizeKnown);
            FUZZ_CHECK(at.offset < layout.PieceAt(at.piece).size);
            FUZZ_CHECK(layout.PieceStart(at.piece) + at.offset == position);
            break;
        case HlsStreamLayout::Lookup::NeedSize:
            // The piece named must be one whose size is still unknown, or a caller that fetches
            // the size and asks again would make no progress.
            FUZZ_CHECK(position >= exact && !layout.PieceAt(at.piece).sizeKnown);
            break;
        case HlsStreamLayout::Lookup::PastEnd:
            FUZZ_CHECK(layout.LengthKnown() && position >= exact);
            break;
        }
    }
    // Whatever is still unknown, filled in order, makes the length known.
    for (std::size_t i = 0; i < pieces; ++i)
        if (!layout.PieceAt(i).sizeKnown && !set(i, 188))
            return;  // the stream's limit: nothing more can be known
    // Reached only when every piece has a size, since a refused size returns above. The estimate
    // must then equal the exact length, and the first position after it must be past the end.
    HlsStreamLayout::Location at;
    FUZZ_CHECK(layout.LengthKnown() && layout.EstimatedLength() == layout.ExactBytes());
    FUZZ_CHECK(layout.Locate(layout.ExactBytes(), &at) == HlsStreamLayout::Lookup::PastEnd);
}

// Empties the window after building it and after every merge, checking the order of what comes
// out. A finished playlist goes through here too, as Run does not ask whether the first one is
// live.
void CheckLive(const HlsMediaPlaylist& first, const HlsPlaylist& reload) {
    HlsLiveWindow window(first);
    // The lowest sequence number that may still come out; it means nothing while any is false.
    std::uint64_t next = 0;
    bool any = false;
    auto drain = [&] {
        FUZZ_CHECK(window.Queued() <= kHlsMaxSegments);
        for (; !window.Empty(); window.Pop()) {
            // A jump forward passes, since segments may leave a playlist between reloads, but a
            // repeat fails. If 105 came out last, next is 106, and of a reload holding 103 to 108
            // only 106 and later may be queued.
            FUZZ_CHECK(!any || window.Front().sequence >= next);
            next = window.Front().sequence + 1;
            any = true;
        }
        FUZZ_CHECK(window.NextSequence() >= next || !any);
    };
    drain();
    FUZZ_CHECK(window.ReloadDelay() == first.targetDuration);
    if (reload.kind != HlsPlaylist::Kind::Media)
        return;
    // The same reload is merged one time more than kWentBackLimit, so that one whose numbers lie
    // behind the window is repeated beyond that limit.
    for (int i = 0; i < HlsLiveWindow::kWentBackLimit + 1; ++i) {
        const HlsReload r = window.Merge(reload.media);
        FUZZ_CHECK(r.added <= reload.media.segments.size());
        FUZZ_CHECK(r.kind == HlsReload::Kind::Added || r.kind == HlsReload::Kind::Restarted ||
                   r.added == 0);
        // After a restart lower numbers are legitimate, so the order check begins afresh with the
        // next segment drained.
        if (r.kind == HlsReload::Kind::Restarted)
            any = false;  // numbered anew
        FUZZ_CHECK(r.kind != HlsReload::Kind::WentBack || !r.problem.empty());
        drain();
    }
}

// The order of reads fixes the input's format, which Seed writes: flags, playlist, reload, then
// bytes that feed either the variant chooser or the stream layout. Only the first playlist's
// verdict is returned; the reload may be refused without changing it.
bool Run(const uint8_t* data, size_t size) {
    FuzzReader in(data, size);
    const uint8_t flags = in.U8();
    const std::string text = in.Text(0);
    const std::string reloadText = in.Text(0);
    const bool https = (flags & 1) != 0;
    const std::wstring base =
        https ? L"https://fuzz.test/a/b/list.m3u8?q=1" : L"http://fuzz.test/a/list.m3u8";
    const HlsPlaylist p = ParseHlsPlaylist(text, base);
    if (p.kind == HlsPlaylist::Kind::Refused) {
        FUZZ_CHECK(!p.problem.empty());
        return false;
    }
    // The quick test for a playlist must agree with the full parser: whatever is accepted must
    // also look like one.
    FUZZ_CHECK(p.problem.empty() && StartsWith(text, "#EXTM3U") && LooksLikeHlsPlaylist(text));
    const std::vector<std::string_view> lines = SplitLines(text);
    if (p.kind == HlsPlaylist::Kind::Master) {
        CheckMaster(p, lines, https);
        std::vector<std::uint64_t> bandwidths;
        for (const HlsVariant& v : p.master.variants)
            bandwidths.push_back(v.bandwidth);
        // CheckMaster has shown that there is at least one variant, so an index below the size can
        // exist. Whatever sizes and times the input gives, the choice must stay within the list.
        HlsVariantChooser chooser(bandwidths);
        for (int i = 0; i < 4; ++i)
            FUZZ_CHECK(chooser.SegmentDone(in.U32(), std::chrono::microseconds(in.U32())) <
                       bandwidths.size());
        return true;
    }
    CheckMedia(p.media, lines, https);
    // A live playlist has no final length, so a layout of positions is checked only for a finished
    // one.
    if (!p.media.Live())
        CheckLayout(p.media, in);
    // The reload is resolved against the same base, so equal relative URIs in both texts give
    // equal URLs.
    CheckLive(p.media, ParseHlsPlaylist(reloadText, base));
    return true;
}

// Writes what Run reads: the flag byte, then both texts, each closed by a NUL, so neither text may
// contain one.
FuzzBytes Seed(uint8_t flags, const std::string& text, const std::string& reload = "") {
    FuzzBytes input{flags};
    input.insert(input.end(), text.begin(), text.end());
    input.push_back(0);
    input.insert(input.end(), reload.begin(), reload.end());
    input.push_back(0);
    // For a layout, the first four bytes go to its constructor, 9 and 0 pick a piece, 4 and 4 give
    // its size (1028 in either byte order), and the last four choose a position if any bytes are
    // exact by then. Later reads give 0.
    for (const uint8_t extra : {7, 1, 200, 3, 9, 0, 4, 4, 250, 1, 2, 3})
        input.push_back(extra);
    return input;
}

// There is no end tag, so the playlist stays live until a caller appends one. File names carry the
// sequence number, so Live(100, 6) and Live(103, 6) agree on the segments 103 to 105 that they
// share.
std::string Live(unsigned first, unsigned count) {
    std::string text =
        "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:" + std::to_string(first) + "\n";
    for (unsigned i = 0; i < count; ++i)
        text += "#EXTINF:3.996,\nlive" + std::to_string(first + i) + ".ts\n";
    return text;
}

// The accepted seeds cover a finished list, maps, a master, live reloads that overlap or leave a
// gap, keys and byte ranges. Most refused ones are small variations of these, such as a plain http
// segment under an https list, or a first byte range without an offset.
std::vector<FuzzSeed> Seeds() {
    const std::string head = "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:6\n";
    return {
        Seed(0, head + "#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:5.005,first\nseg0.ts\n"
                       "#EXTINF:6,\n../b/seg1.ts?x=1\n#EXT-X-DISCONTINUITY\n#EXTINF:2.5,\n"
                       "http://other.test/seg2.ts\n#EXT-X-ENDLIST\n"),
        Seed(1, head + "#EXT-X-MAP:URI=\"init.mp4\"\n#EXTINF:6,\ns0.m4s\n#EXTINF:6,\ns1.m4s\n"
                       "#EXT-X-DISCONTINUITY\n#EXT-X-MAP:URI=\"init2.mp4\",BYTERANGE=\"900@0\"\n"
                       "#EXTINF:4,\ns2.m4s\n#EXT-X-ENDLIST\n"),
        Seed(0,
             "#EXTM3U\r\n#EXT-X-INDEPENDENT-SEGMENTS\r\n"
             "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",NAME=\"en\",DEFAULT=YES\r\n"
             "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360,CODECS=\"avc1.4d401e,"
             "mp4a.40.2\",AUDIO=\"aac\"\r\nlow/index.m3u8\r\n"
             "#EXT-X-STREAM-INF:BANDWIDTH=1600000,AVERAGE-BANDWIDTH=1400000,RESOLUTION="
             "1280x720,FRAME-RATE=29.970\r\nmid/index.m3u8\r\n"
             "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=90000,URI=\"low/i.m3u8\"\r\n"
             "#EXT-X-STREAM-INF:BANDWIDTH=4000000\r\nhttps://hi.test/index.m3u8\r\n"),
        Seed(1, Live(100, 6), Live(103, 6)),
        Seed(0, Live(7, 3), Live(20, 4) + "#EXT-X-ENDLIST\n"),
        Seed(1, head + "#EXT-X-MEDIA-SEQUENCE:9\n#EXT-X-KEY:METHOD=AES-128,URI=\"key.bin\"\n"
                       "#EXTINF:6,\na.ts\n#EXT-X-KEY:METHOD=AES-128,URI=\"https://k.test/2\","
                       "IV=0x000102030405060708090A0B0C0D0E0F,KEYFORMAT=\"identity\"\n"
                       "#EXTINF:6,\nb.ts\n#EXT-X-KEY:METHOD=NONE\n#EXTINF:6,\nc.ts\n"
                       "#EXT-X-ENDLIST\n"),
        Seed(0, head + "#EXT-X-BYTERANGE:1000@0\n#EXTINF:6,\nall.ts\n#EXT-X-BYTERANGE:2000\n"
                       "#EXTINF:6,\nall.ts\n#EXT-X-BYTERANGE:500@9000\n#EXTINF:6,\nall.ts\n"
                       "#EXT-X-PROGRAM-DATE-TIME:2024-01-01T00:00:00Z\n#EXTINF:6,\nwhole.ts\n"
                       "#EXT-X-ENDLIST\n"),
        Refused(Seed(0, "GIF89a\x01\x00\x01\x00 not a playlist")),
        Refused(Seed(0, head + "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://key\"\n#EXTINF:6,\n"
                               "a.ts\n#EXT-X-ENDLIST\n")),
        Refused(Seed(0, head + "#EXTINF:6,\nftp://cdn.test/a.ts\n#EXT-X-ENDLIST\n")),
        Refused(Seed(1, head + "#EXTINF:6,\nhttp://cdn.test/a.ts\n#EXT-X-ENDLIST\n")),
        Refused(Seed(0, "\xEF\xBB\xBF" + head + "#EXTINF:6,\na.ts\n#EXT-X-ENDLIST\n")),
        Refused(Seed(0, head + "#EXT-X-BYTERANGE:100\n#EXTINF:6,\na.ts\n#EXT-X-ENDLIST\n")),
        Refused(Seed(0, head + "#EXT-X-KEY:METHOD=AES-128,URI=\"k\"\n#EXT-X-MAP:URI=\"i.mp4\"\n"
                               "#EXTINF:6,\na.m4s\n#EXT-X-ENDLIST\n")),
        Refused(Seed(0, head + "#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n#EXTINF:6,\na.ts\n")),
    };
}

}  // namespace

const FuzzTarget& HlsPlaylistTarget() {
    // The field offsets are empty because a text has no fixed binary fields; mutations rely on the
    // tokens instead. The long numbers probe the number parsing: 18446744073709551615 is the
    // largest 64-bit value, and one more digit would overflow it.
    static const FuzzTarget target{
        "hls_playlist",
        Run,
        Seeds,
        {},
        {"#EXTINF:",
         "#EXT-X-BYTERANGE:",
         "@",
         "\n",
         "\r\n",
         ",",
         "\"",
         "=",
         "#EXT-X-ENDLIST\n",
         "#EXT-X-DISCONTINUITY\n",
         "#EXT-X-MEDIA-SEQUENCE:",
         "#EXT-X-KEY:METHOD=AES-128,URI=\"",
         "#EXT-X-KEY:METHOD=NONE\n",
         "#EXT-X-MAP:URI=\"",
         ",BYTERANGE=\"",
         ",IV=0x",
         "000102030405060708090a0b0c0d0e0f",
         "#EXT-X-STREAM-INF:BANDWIDTH=",
         ",AUDIO=\"aac\"",
         "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",NAME=\"x\",URI=\"a.m3u8\"\n",
         "https://",
         "http://",
         "//",
         "../",
         "./",
         "?",
         "#",
         "%",
         "%2F",
         "\xC3\xA9",
         "18446744073709551615",
         "922337203685",
         "4611686018427387904",
         "21600",
         ".",
         "0"},
        20260103};
    return target;
}
