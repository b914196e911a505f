/*
 * Checks how a parsed media playlist is laid out as one run of pieces, init sections and segments,
 * over which times and byte positions are mapped. Playlist text goes through ParseHlsPlaylist
 * first, so each layout is built from what parsing yields. Sizes that fetching would reveal are
 * fed in with SetPieceSize, and the tests watch how Locate, ExactBytes and EstimatedLength move.
 */
#include "urlreader/HlsStreamLayout.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Kind = HlsStreamLayout::Piece::Kind;
using Lookup = HlsStreamLayout::Lookup;

// The body must end with a newline, as the end tag is appended straight after it. The kind is
// checked with EXPECT because ASSERT needs a function that returns void.
HlsMediaPlaylist Playlist(const std::string& body) {
    const HlsPlaylist p =
        ParseHlsPlaylist("#EXTM3U\n#EXT-X-TARGETDURATION:4\n" + body + "#EXT-X-ENDLIST\n",
                         L"http://vod.test/a/i.m3u8");
    EXPECT_EQ(p.kind, HlsPlaylist::Kind::Media) << p.problem;
    return p.media;
}

TEST(HlsStreamLayout, TimesMapToTheSegmentsThatHoldThem) {
    const HlsStreamLayout layout(
        Playlist("#EXTINF:2,\na.ts\n#EXTINF:0,\nb.ts\n#EXTINF:3,\nc.ts\n#EXTINF:1.5,\nd.ts\n"), 0);
    EXPECT_EQ(layout.Duration(), 65000000);
    // Ticks are 100 ns, and the segments start at 0, 2, 2 and 5 s. A start belongs to the segment
    // beginning there; times outside the stream are clamped to the first or last segment.
    const struct {
        HlsTicks t;
        std::size_t segment;
    } cases[] = {
        {-1, 0},        {0, 0},        {19999999, 0}, {20000000, 2},  // the empty one is passed
        {49999999, 2},  {50000000, 3}, {64999999, 3}, {65000000, 3},  // the end: the last one
        {INT64_MAX, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(layout.SegmentAt(c.t), c.segment) << c.t;
    EXPECT_EQ(layout.SegmentStart(3), 50000000);
}

// Five segments and three init pieces make eight. A map that repeats the current URI and range
// adds nothing, even after a discontinuity, but going back to init.mp4 after other.mp4 needs it
// again. An init piece carries the index of the segment it precedes.
TEST(HlsStreamLayout, AnInitSectionComesBeforeTheSegmentsEachTimeItChanges) {
    const HlsStreamLayout layout(Playlist("#EXT-X-MAP:URI=\"init.mp4\",BYTERANGE=\"700@0\"\n#"
                                          "EXTINF:4,\ns0.m4s\n#EXTINF:4,\ns1.m4s\n"
                                          "#EXT-X-DISCONTINUITY\n#EXT-X-MAP:URI=\"init.mp4\","
                                          "BYTERANGE=\"700@0\"\n"  // the same again
                                          "#EXTINF:4,\ns2.m4s\n"
                                          "#EXT-X-MAP:URI=\"other.mp4\"\n#EXTINF:4,\ns3.m4s\n"
                                          "#EXT-X-MAP:URI=\"init.mp4\",BYTERANGE=\"700@0\"\n#"
                                          "EXTINF:4,\ns4.m4s\n"),
                                 0);
    const std::pair<Kind, std::size_t> expected[] = {
        {Kind::Init, 0}, {Kind::Media, 0}, {Kind::Media, 1}, {Kind::Media, 2},
        {Kind::Init, 3}, {Kind::Media, 3}, {Kind::Init, 4},  {Kind::Media, 4},
    };
    ASSERT_EQ(layout.PieceCount(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(layout.PieceAt(i).kind, expected[i].first) << i;
        EXPECT_EQ(layout.PieceAt(i).segment, expected[i].second) << i;
    }
    EXPECT_TRUE(layout.PieceAt(0).sizeKnown);  // a clear sub-range
    EXPECT_EQ(layout.PieceAt(0).size, 700u);
    EXPECT_FALSE(layout.PieceAt(4).sizeKnown);  // a whole resource: known once fetched
    // Init pieces at 0 and 4 come before segment 3, so its piece is 3 + 2.
    EXPECT_EQ(layout.MediaPiece(3), 5u);
    // Only the known sizes before the first gap count, and piece 1 is unknown.
    EXPECT_EQ(layout.ExactBytes(), 700u);
}

TEST(HlsStreamLayout, PositionsAreAnsweredOnlyBeforeTheFirstUnknownSize) {
    HlsStreamLayout layout(
        Playlist("#EXTINF:4,\na.ts\n#EXTINF:4,\nb.ts\n#EXTINF:4,\nc.ts\n#EXTINF:4,\nd.ts\n"), 0);
    HlsStreamLayout::Location at;
    std::string problem;
    EXPECT_EQ(layout.Locate(0, &at), Lookup::NeedSize);
    EXPECT_EQ(at.piece, 0u);
    ASSERT_TRUE(layout.SetPieceSize(0, 1000, &problem));
    EXPECT_EQ(layout.Locate(999, &at), Lookup::Found);
    // Piece and offset are packed into one number, which works while offsets stay below 10000:
    // 20000 further down is piece 2, offset 0.
    EXPECT_EQ(at.piece * 10000 + at.offset, 999u);
    // Position 1000 is the first byte after piece 0; the lookup names the piece whose size is
    // missing.
    EXPECT_EQ(layout.Locate(1000, &at), Lookup::NeedSize);
    EXPECT_EQ(at.piece, 1u);
    // A later size alone moves nothing: the one before it is still unknown.
    ASSERT_TRUE(layout.SetPieceSize(2, 500, &problem));
    EXPECT_EQ(layout.Locate(1000, &at), Lookup::NeedSize);
    EXPECT_EQ(at.piece, 1u);
    EXPECT_EQ(layout.ExactBytes(), 1000u);
    // With piece 1 known to be empty, the 500 bytes recorded earlier for piece 2 join the known
    // run: 1000 now falls in piece 2, and 1500 is the next gap.
    ASSERT_TRUE(layout.SetPieceSize(1, 0, &problem));  // an empty segment
    EXPECT_EQ(layout.Locate(1000, &at), Lookup::Found);
    EXPECT_EQ(at.piece * 10000 + at.offset, 20000u);
    EXPECT_EQ(layout.Locate(1500, &at), Lookup::NeedSize);
    EXPECT_EQ(at.piece, 3u);
    EXPECT_FALSE(layout.LengthKnown());
    ASSERT_TRUE(layout.SetPieceSize(3, 10, &problem));
    EXPECT_TRUE(layout.LengthKnown());
    EXPECT_EQ(layout.ExactBytes(), 1510u);
    EXPECT_EQ(layout.EstimatedLength(), 1510u);
    EXPECT_EQ(layout.Locate(1509, &at), Lookup::Found);
    EXPECT_EQ(at.piece * 10000 + at.offset, 30009u);
    EXPECT_EQ(layout.Locate(1510, &at), Lookup::PastEnd);
    EXPECT_EQ(layout.PieceStart(3), 1500u);

    // A size that contradicts the known one changes nothing.
    EXPECT_TRUE(layout.SetPieceSize(2, 500, &problem));
    EXPECT_FALSE(layout.SetPieceSize(2, 501, &problem));
    EXPECT_NE(problem.find("segment 2 came with 501 bytes, not the 500"), std::string::npos)
        << problem;
    EXPECT_EQ(layout.ExactBytes(), 1510u);
}

TEST(HlsStreamLayout, ClearSubRangesAreKnownUpFrontEncryptedOnesAreNot) {
    // The last range gives no offset, so it goes on where the one before ended, at 800 + 5000 =
    // 5800. With its 7000 bytes the stream has 12800.
    const std::string ranges =
        "#EXT-X-MAP:URI=\"all.mp4\",BYTERANGE=\"800@0\"\n"
        "#EXT-X-BYTERANGE:5000@800\n#EXTINF:4,\nall.mp4\n"
        "#EXT-X-BYTERANGE:7000\n#EXTINF:4,\nall.mp4\n";
    HlsStreamLayout clear(Playlist(ranges), 0);
    EXPECT_TRUE(clear.LengthKnown());
    EXPECT_EQ(clear.ExactBytes(), 12800u);
    HlsStreamLayout::Location at;
    EXPECT_EQ(clear.Locate(5800, &at), Lookup::Found);
    EXPECT_EQ(at.piece * 10000 + at.offset, 20000u);

    // With AES-128 the padding comes off each piece: its size waits for its last block.
    HlsStreamLayout encrypted(
        Playlist("#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=0x00000000000000000000000000000001\n" +
                 ranges),
        0);
    EXPECT_FALSE(encrypted.PieceAt(0).sizeKnown || encrypted.PieceAt(1).sizeKnown ||
                 encrypted.PieceAt(2).sizeKnown);
    EXPECT_EQ(encrypted.ExactBytes(), 0u);
}

TEST(HlsStreamLayout, UnknownSizesAreEstimatedFromTheKnownRateThenTheBandwidth) {
    const std::string fourTs =
        "#EXTINF:2,\na.ts\n#EXTINF:2,\nb.ts\n#EXTINF:2,\nc.ts\n#EXTINF:2,\nd.ts\n";
    HlsStreamLayout layout(Playlist(fourTs), 800000);  // 100 kB/s
    EXPECT_EQ(layout.EstimatedLength(), 800000u);
    std::string problem;
    ASSERT_TRUE(layout.SetPieceSize(2, 300000, &problem));  // 150 kB/s
    // The known segment sets the rate for the three others in place of the bandwidth: 300000 +
    // 900000 = 1200000.
    EXPECT_EQ(layout.EstimatedLength(), 300000u + 3 * 2 * 150000);
    // With neither a size nor a bandwidth, the default rate is used over 8 s; dividing by 8 turns
    // bits into bytes.
    EXPECT_EQ(HlsStreamLayout(Playlist(fourTs), 0).EstimatedLength(),
              8 * HlsStreamLayout::kDefaultBitsPerSecond / 8);
    // An init section of unknown size counts as a typical one, or as those already known.
    HlsStreamLayout fmp4(
        Playlist("#EXT-X-MAP:URI=\"i.mp4\"\n#EXTINF:2,\na.m4s\n#EXT-X-MAP:URI=\"j.mp4\"\n"
                 "#EXTINF:2,\nb.m4s\n"),
        800000);
    EXPECT_EQ(fmp4.EstimatedLength(), 2 * HlsStreamLayout::kDefaultInitBytes + 400000);
    ASSERT_TRUE(fmp4.SetPieceSize(0, 3000, &problem));
    // The 3000 bytes also stand in for the second init section, but leave the media rate alone: 4
    // s at 100000 bytes/s.
    EXPECT_EQ(fmp4.EstimatedLength(), 2 * 3000u + 400000);
    // Never past what the stream can hold.
    EXPECT_FALSE(fmp4.SetPieceSize(1, kHlsMaxResourceBytes, &problem));
    EXPECT_NE(problem.find("add up to more than"), std::string::npos) << problem;
    // The refused size was not kept, or this different one would contradict it. Reaching the limit
    // exactly is allowed, and the two pieces still unknown must not push the estimate over it.
    EXPECT_TRUE(fmp4.SetPieceSize(1, kHlsMaxResourceBytes - 3000, &problem));
    EXPECT_EQ(fmp4.EstimatedLength(), kHlsMaxResourceBytes);
}

}  // namespace
