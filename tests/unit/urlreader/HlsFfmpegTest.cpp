// The playlist parser and the stream layout on what a real packager writes: ffmpeg's HLS
// muxer (make-hls-fixtures, run by the test fixture into the build tree). Every presentation
// is read as if served from https://media.test/, and each URI it resolves to must name a file
// the muxer wrote; the stream the layout puts together must be what the splitter can read.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "urlreader/HlsAes128.h"
#include "urlreader/HlsLiveWindow.h"
#include "urlreader/HlsPlaylist.h"
#include "urlreader/HlsStreamLayout.h"
#include "urlreader/HlsVariantChooser.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
// Load puts this in front of a relative path and LocalPath takes it off again. The final slash
// belongs to it, so what remains is relative to the fixture directory.
const std::wstring kServer = L"https://media.test/";

// An unset variable becomes an empty string, because a std::string must not be built from a null
// pointer.
std::string Dir() {
    const char* dir = std::getenv("MARVOLET_HLS_FIXTURES");
    return dir ? dir : "";
}

// A file that cannot be opened gives an empty vector and no error, so callers check for emptiness
// or size.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The checks here do not stop the test, so a missing file is still parsed, as empty text; callers
// therefore assert the playlist's kind before they use it. The relative path is part of the base
// URL so that URIs inside the playlist resolve against its own directory.
HlsPlaylist Load(const std::string& relative) {
    const Bytes text = ReadFile(Dir() + "/" + relative);
    EXPECT_FALSE(text.empty()) << relative << " was not written";
    EXPECT_TRUE(LooksLikeHlsPlaylist(std::string(text.begin(), text.end())));
    return ParseHlsPlaylist(std::string(text.begin(), text.end()),
                            kServer + std::wstring(relative.begin(), relative.end()));
}

// The fixture's file that a resolved URI names; empty when it is not one of the server's.
std::string LocalPath(const std::wstring& uri) {
    if (uri.compare(0, kServer.size(), kServer) != 0)
        return std::string();
    // Each wide character is narrowed on its own, which keeps a name intact only while it is
    // ASCII.
    return Dir() + "/" +
           std::string(uri.begin() + static_cast<std::ptrdiff_t>(kServer.size()), uri.end());
}

// The bytes each piece of the layout stands for, read from the fixture's files (decrypted
// where given), with each piece's size set from them.
std::vector<Bytes> PieceBytes(const HlsMediaPlaylist& m, HlsStreamLayout* layout,
                              const std::vector<Bytes>& decrypted = {}) {
    std::vector<Bytes> pieces;
    for (std::size_t i = 0; i < layout->PieceCount(); ++i) {
        const HlsStreamLayout::Piece& piece = layout->PieceAt(i);
        const HlsSegment& segment = m.segments[piece.segment];
        // An init piece takes its URI and range from the segment's map, which may be null for
        // other segments and so is dereferenced only in this case.
        const bool init = piece.kind == HlsStreamLayout::Piece::Kind::Init;
        const std::wstring& uri = init ? segment.map->uri : segment.uri;
        const HlsByteRange range = init ? segment.map->range : segment.range;
        // The decrypted buffers are indexed by segment, not by piece, and an init piece is read
        // from its file even when they are given.
        Bytes bytes =
            !init && !decrypted.empty() ? decrypted[piece.segment] : ReadFile(LocalPath(uri));
        // A length of 0 stands for the whole file. Otherwise the slice is cut out: offset 100 and
        // length 50 keep bytes 100 to 149.
        if (range.length != 0) {
            EXPECT_LE(range.offset + range.length, bytes.size());
            bytes = Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(range.offset),
                          bytes.begin() + static_cast<std::ptrdiff_t>(range.offset + range.length));
        }
        std::string problem;
        // This changes the caller's layout: once each piece has its size, the stream's length is
        // known and Locate can be used over all of it.
        EXPECT_TRUE(layout->SetPieceSize(i, bytes.size(), &problem)) << problem;
        pieces.push_back(std::move(bytes));
    }
    return pieces;
}

// count bytes of the stream from position, through Locate, as the splitter's reads get them.
Bytes ReadStream(const HlsStreamLayout& layout, const std::vector<Bytes>& pieces,
                 std::uint64_t position, std::size_t count) {
    Bytes out;
    // Each byte is looked up separately, so reads that cross from one piece to the next need no
    // special case. At the end of the stream the lookup fails and the result is shorter than
    // count, which callers detect by its size.
    while (out.size() < count) {
        HlsStreamLayout::Location at;
        if (layout.Locate(position + out.size(), &at) != HlsStreamLayout::Lookup::Found)
            break;
        out.push_back(pieces[at.piece][at.offset]);
    }
    return out;
}

// An MPEG-TS stream: whole 188-byte packets, each starting with its sync byte.
void ExpectTransportStream(const HlsStreamLayout& layout, const std::vector<Bytes>& pieces) {
    ASSERT_TRUE(layout.LengthKnown());
    const std::uint64_t length = layout.ExactBytes();
    EXPECT_GT(length, 0u);
    // Pieces joined with a byte missing or repeated would break the multiple of 188 or shift the
    // later sync bytes. For 564 bytes the loop looks at offsets 0, 188 and 376.
    EXPECT_EQ(length % 188, 0u);
    for (std::uint64_t p = 0; p < length; p += 188)
        ASSERT_EQ(ReadStream(layout, pieces, p, 1), Bytes{0x47}) << "at " << p;
}

// An fMP4 stream: ISO boxes end to end from ftyp to the stream's last byte.
void ExpectBoxes(const HlsStreamLayout& layout, const std::vector<Bytes>& pieces) {
    ASSERT_TRUE(layout.LengthKnown());
    std::uint64_t p = 0;
    std::vector<std::string> types;
    while (p < layout.ExactBytes()) {
        const Bytes header = ReadStream(layout, pieces, p, 8);
        ASSERT_EQ(header.size(), 8u) << "at " << p;
        // The first four bytes are the box size, big-endian and counting the header itself: 00 00
        // 00 1C is 28, so the next box starts 28 bytes further on.
        const std::uint64_t size =
            (std::uint64_t{header[0]} << 24) | (header[1] << 16) | (header[2] << 8) | header[3];
        // A size of 0 would leave p where it is and the loop would not end. The format's special
        // sizes 0 and 1 are refused here too.
        ASSERT_GE(size, 8u) << "at " << p;
        types.emplace_back(header.begin() + 4, header.end());
        p += size;
    }
    // The last box has to end exactly at the stream's end; one that claims more than is there
    // would carry p beyond it.
    EXPECT_EQ(p, layout.ExactBytes());
    ASSERT_GE(types.size(), 4u);
    EXPECT_EQ(types[0], "ftyp");
    EXPECT_EQ(types[1], "moov");
    std::size_t fragments = 0;
    for (const std::string& type : types)
        fragments += type == "moof";
    // One fragment for each of the three segments that the fMP4 playlists are asserted to have.
    EXPECT_EQ(fragments, 3u);
}

TEST(HlsFfmpegPlaylists, MediaPlaylistsOfEachKindNameTheMuxersFiles) {
    ASSERT_FALSE(Dir().empty()) << "MARVOLET_HLS_FIXTURES is not set";
    const struct {
        const char* playlist;
        bool fmp4;
        bool ranged;
        bool live;
        std::uint64_t firstSequence;
    } cases[] = {
        {"ts/index.m3u8", false, false, false, 0},
        {"fmp4/index.m3u8", true, false, false, 0},
        {"range/index.m3u8", false, true, false, 0},
        {"frange/index.m3u8", true, true, false, 0},
        {"master/v2/index.m3u8", false, false, false, 0},
        {"live/index.m3u8", false, false, true, 41},
    };
    // Each playlist is first checked as parsed, then laid out as a stream and read back from the
    // files, so a wrong URI, range or order shows in one of the two halves.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.playlist);
        const HlsPlaylist p = Load(c.playlist);
        ASSERT_EQ(p.kind, HlsPlaylist::Kind::Media) << p.problem;
        const HlsMediaPlaylist& m = p.media;
        EXPECT_EQ(m.Live(), c.live);
        EXPECT_EQ(m.targetDuration, 2 * kHlsTicksPerSecond);
        ASSERT_EQ(m.segments.size(), c.live ? 2u : 3u);
        HlsTicks total = 0;
        std::uint64_t rangeEnd = 0;  // the sub-ranges tile the one file, in order
        for (std::size_t i = 0; i < m.segments.size(); ++i) {
            const HlsSegment& s = m.segments[i];
            EXPECT_EQ(s.sequence, c.firstSequence + i);
            EXPECT_FALSE(ReadFile(LocalPath(s.uri)).empty()) << LocalPath(s.uri);
            EXPECT_EQ(s.map != nullptr, c.fmp4);
            EXPECT_EQ(s.range.length != 0, c.ranged);
            if (c.ranged) {
                // In a ranged fMP4 file the map comes first, so with a map of 800 bytes at offset
                // 0 the first segment must start at 800. Without a map it must start at 0.
                if (i == 0)
                    rangeEnd = s.map ? s.map->range.offset + s.map->range.length : 0;
                EXPECT_EQ(s.range.offset, rangeEnd);
                rangeEnd = s.range.offset + s.range.length;
            }
            total += s.duration;
        }
        if (c.ranged) {
            // Together with the check on each offset, this shows that the ranges cover the file to
            // its last byte, with no gap or overlap.
            EXPECT_EQ(rangeEnd, ReadFile(LocalPath(m.segments[0].uri)).size());
        }
        if (!c.live) {
            EXPECT_NEAR(static_cast<double>(total) / kHlsTicksPerSecond, 6.0, 0.1);
        }

        HlsStreamLayout layout(m, 0);
        // Before any file is read, only byte ranges can tell the sizes. For the others PieceBytes
        // has to supply them, so it must run before the stream checks, which assert a known
        // length.
        EXPECT_EQ(layout.LengthKnown(), c.ranged);
        const std::vector<Bytes> pieces = PieceBytes(m, &layout);
        if (c.fmp4)
            ExpectBoxes(layout, pieces);
        else
            ExpectTransportStream(layout, pieces);
    }
}

// Decrypts with the key and IV given, keeping the padding, through openssl as the platform's
// cipher would.
Bytes OpensslDecrypt(const std::string& path, const Bytes& key, const HlsIv& iv) {
    // Two digits for each byte, with the leading zero kept: 5 becomes "05". The buffer's third
    // char is for the terminating null.
    auto hex = [](const std::uint8_t* bytes, std::size_t n) {
        std::string text;
        char digits[3];
        for (std::size_t i = 0; i < n; ++i) {
            std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
            text += digits;
        }
        return text;
    };
    // The -nopad option makes openssl leave the padding in its output, so HlsUnpaddedSize has real
    // padding to check and cut.
    const std::string command = "openssl enc -d -aes-128-cbc -nopad -K " +
                                hex(key.data(), key.size()) + " -iv " + hex(iv.data(), iv.size()) +
                                " -in '" + path + "'";
    Bytes out;
    FILE* pipe = popen(command.c_str(), "r");
    // Without a pipe the result is empty, and the caller's comparison with the cipher's size then
    // fails.
    if (!pipe)
        return out;
    std::uint8_t buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    // pclose waits for the command and returns its status, so a failed decryption is reported even
    // if some bytes came out.
    EXPECT_EQ(pclose(pipe), 0) << command;
    return out;
}

TEST(HlsFfmpegPlaylists, Aes128SegmentsDecryptToTheClearOnesWithTheirIvAndPadding) {
    const HlsPlaylist p = Load("aes/index.m3u8");
    ASSERT_EQ(p.kind, HlsPlaylist::Kind::Media) << p.problem;
    const HlsPlaylist clear = Load("ts/index.m3u8");
    ASSERT_EQ(clear.kind, HlsPlaylist::Kind::Media) << clear.problem;
    const HlsMediaPlaylist& m = p.media;
    ASSERT_EQ(m.segments.size(), 3u);
    std::vector<Bytes> decrypted;
    // Segments are matched with the clear playlist by sequence number less 5, so number 6 is
    // compared with clear segment 1. The padding is cut first, as the clear files have none.
    for (const HlsSegment& s : m.segments) {
        SCOPED_TRACE(s.sequence);
        ASSERT_TRUE(s.key);
        EXPECT_EQ(s.key->uri, L"https://media.test/aes/key.bin");
        const Bytes key = ReadFile(LocalPath(s.key->uri));
        ASSERT_EQ(key.size(), 16u);
        const Bytes cipher = ReadFile(LocalPath(s.uri));
        std::string problem;
        EXPECT_TRUE(HlsCheckCipherSize(cipher.size(), &problem)) << problem;
        Bytes plain = OpensslDecrypt(LocalPath(s.uri), key, HlsSegmentIv(*s.key, s.sequence));
        // CBC gives as many bytes as it takes, and the padding is still there, so the sizes must
        // agree.
        ASSERT_EQ(plain.size(), cipher.size());
        std::size_t unpadded = 0;
        ASSERT_TRUE(HlsUnpaddedSize(plain.data(), plain.size(), &unpadded, &problem)) << problem;
        plain.resize(unpadded);
        // Byte for byte the segment ffmpeg wrote in the clear from the same input.
        EXPECT_EQ(plain, ReadFile(LocalPath(clear.media.segments[s.sequence - 5].uri)));
        // Pushed in playlist order, because PieceBytes finds each buffer by its segment's index.
        decrypted.push_back(std::move(plain));
    }
    HlsStreamLayout layout(m, 0);
    EXPECT_FALSE(layout.LengthKnown());
    // The piece sizes come from the unpadded bytes. With the cipher sizes, each segment after the
    // first would start too late in the stream and the packets would lose their 188-byte grid.
    const std::vector<Bytes> pieces = PieceBytes(m, &layout, decrypted);
    ExpectTransportStream(layout, pieces);
}

TEST(HlsFfmpegPlaylists, MasterPlaylistsKeepMuxedVariantsAndRefuseAudioApart) {
    const HlsPlaylist p = Load("master/master.m3u8");
    ASSERT_EQ(p.kind, HlsPlaylist::Kind::Master) << p.problem;
    const std::vector<HlsVariant>& v = p.master.variants;
    ASSERT_EQ(v.size(), 3u);
    std::vector<std::uint64_t> bandwidths;
    for (std::size_t i = 0; i < v.size(); ++i) {
        EXPECT_EQ(v[i].uri, L"https://media.test/master/v" + std::to_wstring(i) + L"/index.m3u8");
        // Width and height in one number: 160 * 1000 + 120 is 160120.
        EXPECT_EQ(v[i].width * 1000 + v[i].height, 160120u);
        if (i > 0) {
            // Strictly rising bandwidths give the chooser below a list in order, so its index also
            // names the variant.
            EXPECT_GT(v[i].bandwidth, v[i - 1].bandwidth);
        }
        bandwidths.push_back(v[i].bandwidth);
        const std::string relative = "master/v" + std::to_string(i) + "/index.m3u8";
        EXPECT_EQ(Load(relative).kind, HlsPlaylist::Kind::Media) << relative;
    }
    // With three variants the starting choice is index 1, neither the lowest nor the highest
    // bandwidth.
    EXPECT_EQ(HlsVariantChooser(bandwidths).Current(), 1u);

    // This playlist parses to a refusal with a reason, not to a master playlist with an empty list
    // of variants.
    const HlsPlaylist apart = Load("apart/master.m3u8");
    EXPECT_EQ(apart.kind, HlsPlaylist::Kind::Refused);
    EXPECT_NE(apart.problem.find("no variant that the reader can play"), std::string::npos)
        << apart.problem;
}

TEST(HlsFfmpegPlaylists, ALiveWindowIsFollowedFromNearItsEdge) {
    const HlsPlaylist p = Load("live/index.m3u8");
    ASSERT_EQ(p.kind, HlsPlaylist::Kind::Media) << p.problem;
    HlsLiveWindow window(p.media);
    EXPECT_FALSE(window.Ended());
    EXPECT_EQ(window.Queued(), 2u);  // 3.6 s: less than three target durations, all of it
    EXPECT_EQ(window.Front().sequence, 41u);
    // Merging the very playlist that the window was built from brings no new segment.
    EXPECT_EQ(window.Merge(p.media).kind, HlsReload::Kind::Unchanged);
    // After a reload that brought nothing, the wait is half the target duration, 2 s / 2 = 1 s, so
    // this check depends on the Merge before it.
    EXPECT_EQ(window.ReloadDelay(), kHlsTicksPerSecond);
}

}  // namespace
