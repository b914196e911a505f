/*
 * Builds small Ogg streams in memory and checks three things: the page checksum, the shifting of
 * granule positions by OggRebase, and the filler bytes FillFarBeyond gives for offsets far past a
 * stream's end. Lists of Page go through Join and Bytes to become raw pages, and FeedInPieces
 * pushes them through a rebaser in uneven chunks. Expected pages come from the same helpers, so a
 * comparison covers header, checksum and packet byte for byte. Since those helpers call OggCrc
 * themselves, the checksum is also tested alone against fixed values.
 */
#include "urlreader/OggRebase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "urlreader/StreamEnd.h"

namespace {

// One page carrying one whole packet. A granule of -1 marks a page on which no packet ends. The
// packet must stay under 255 bytes, because Bytes writes a single lacing value and 255 would mean
// that the packet continues.
struct Page {
    std::uint8_t flags;
    std::int64_t granule;
    std::uint32_t serial;
    std::string packet;
};

std::vector<std::uint8_t> Bytes(const Page& p, std::uint32_t sequence) {
    // 27 bytes of fixed header, one lacing byte, then the packet. Zero filling also sets the
    // version byte and leaves the checksum field at zero, as the checksum must be computed.
    std::vector<std::uint8_t> page(27 + 1 + p.packet.size(), 0);
    std::memcpy(page.data(), "OggS", 4);
    page[5] = p.flags;
    for (int i = 0; i < 8; ++i)
        page[6 + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(p.granule) >> (8 * i));
    for (int i = 0; i < 4; ++i) {
        page[14 + i] = static_cast<std::uint8_t>(p.serial >> (8 * i));
        page[18 + i] = static_cast<std::uint8_t>(sequence >> (8 * i));
    }
    page[26] = 1;
    page[27] = static_cast<std::uint8_t>(p.packet.size());
    std::memcpy(page.data() + 28, p.packet.data(), p.packet.size());
    // Has to come after all other fields are written and before bytes 22 to 25 are, since the
    // checksum covers the whole page with its own field as zero.
    const std::uint32_t crc = OggCrc(page.data(), page.size());
    for (int i = 0; i < 4; ++i)
        page[22 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    return page;
}

// Numbers the pages in one run across all serials, not per logical stream. A test that compares a
// later part of a stream passes the sequence number its first page must carry.
std::vector<std::uint8_t> Join(const std::vector<Page>& pages, std::uint32_t firstSequence = 0) {
    std::vector<std::uint8_t> out;
    for (const Page& p : pages) {
        const std::vector<std::uint8_t> b = Bytes(p, firstSequence++);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// Feeds bytes in pieces of odd sizes, so that pages arrive split anywhere.
std::vector<std::uint8_t> FeedInPieces(OggRebase& rebase, const std::vector<std::uint8_t>& in) {
    std::vector<std::uint8_t> out;
    // The first two pieces make 27 bytes, so the fixed header is complete while its lacing byte is
    // still to come.
    const std::size_t pieces[] = {1, 26, 2, 7, 1000, 3};
    std::size_t at = 0;
    for (int i = 0; at < in.size(); ++i) {
        const std::size_t n = std::min(pieces[i % 6], in.size() - at);
        rebase.Feed(in.data() + at, n, &out);
        at += n;
    }
    return out;
}

const std::string kOpusHead = "OpusHead" + std::string(11, '\1');
const std::string kOpusTags = "OpusTags" + std::string(8, '\0');

TEST(OggPages, TheChecksumIsOggs) {
    std::vector<std::uint8_t> bytes;
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 256; ++i)
            bytes.push_back(static_cast<std::uint8_t>(i));
    // A constant from outside the helpers: a wrong OggCrc would otherwise put the same wrong
    // checksum into both input and expected pages.
    EXPECT_EQ(OggCrc(bytes.data(), bytes.size()), 0x45cf6e63u);
    EXPECT_EQ(OggCrc(reinterpret_cast<const std::uint8_t*>("OggS"), 4), 0x5fb0a94fu);
}

// Joined in the middle, an Opus or Vorbis stream's sound starts at granule 1; headers,
// pages on which no packet ends and other codecs' streams keep theirs.
TEST(OggRebase, AStreamJoinedInTheMiddleStartsAtGranuleOne) {
    const std::string vorbis = std::string("\1vorbis") + std::string(23, '\2');
    const std::string theora = std::string("\x80theora") + std::string(20, '\3');
    const std::vector<Page> in = {
        {0x02, 0, 1, kOpusHead}, {0, 0, 1, kOpusTags}, {0x02, 0, 2, vorbis}, {0x02, 0, 3, theora},
        {0, 96000, 1, "a"},      {0, -1, 1, "b"},      {0, 144000, 1, "c"},  {0, 88200, 2, "d"},
        {0, 132300, 2, "e"},     {0, 7 << 6, 3, "f"},
    };
    // Each serial has its own offset, set by its first page with sound. Serial 1 loses 95999, so
    // 96000 becomes 1 and 144000 becomes 48001; serial 2 loses 88199, so 132300 becomes 44101.
    const std::vector<Page> expected = {
        {0x02, 0, 1, kOpusHead}, {0, 0, 1, kOpusTags}, {0x02, 0, 2, vorbis}, {0x02, 0, 3, theora},
        {0, 1, 1, "a"},          {0, -1, 1, "b"},      {0, 48001, 1, "c"},   {0, 1, 2, "d"},
        {0, 44101, 2, "e"},      {0, 7 << 6, 3, "f"},
    };
    OggRebase rebase;
    EXPECT_EQ(FeedInPieces(rebase, Join(in)), Join(expected));
    EXPECT_TRUE(rebase.Understood());
    EXPECT_EQ(rebase.Held(), 0u);
}

// After a reconnect the broken page goes, and so do the headers a live server sends every
// new listener; the sound goes on with the same offset, its time jumping by what was missed.
TEST(OggRebase, ASpliceDropsTheBrokenPageAndTheHeadersSentAgain) {
    const std::vector<std::uint8_t> first = Join(
        {{0x02, 0, 9, kOpusHead}, {0, 0, 9, kOpusTags}, {0, 48000, 9, "a"}, {0, 96000, 9, "b"}});
    const std::vector<std::uint8_t> broken = Join({{0, 144000, 9, "cut here"}}, 4);
    const std::vector<std::uint8_t> second =
        Join({{0x02, 0, 9, kOpusHead}, {0, 0, 9, kOpusTags}, {0, 480000, 9, "x"}}, 0);
    OggRebase rebase;
    std::vector<std::uint8_t> out = FeedInPieces(rebase, first);
    rebase.Feed(broken.data(), broken.size() - 3, &out);
    // The page is 28 + 8 = 36 bytes, so all 33 bytes fed are held back until the rest arrives.
    EXPECT_EQ(rebase.Held(), broken.size() - 3);
    rebase.Splice();
    const std::vector<std::uint8_t> after = FeedInPieces(rebase, second);
    out.insert(out.end(), after.begin(), after.end());
    std::vector<std::uint8_t> expected =
        Join({{0x02, 0, 9, kOpusHead}, {0, 0, 9, kOpusTags}, {0, 1, 9, "a"}, {0, 48001, 9, "b"}});
    // The offset from before the break, 47999, still applies: 480000 becomes 432001. The page
    // keeps sequence number 2 from its own connection; pages are not renumbered after the dropped
    // headers.
    const std::vector<std::uint8_t> last = Join({{0, 432001, 9, "x"}}, 2);
    expected.insert(expected.end(), last.begin(), last.end());
    EXPECT_EQ(out, expected);
}

TEST(OggRebase, BytesThatAreNotPagesPassUnchanged) {
    std::vector<std::uint8_t> in = Join({{0x02, 0, 5, kOpusHead}, {0, 96000, 5, "a"}});
    const std::vector<std::uint8_t> garbage = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 1, 'x'};
    in.insert(in.end(), garbage.begin(), garbage.end());
    const std::vector<std::uint8_t> more = Join({{0, 144000, 5, "b"}}, 2);
    in.insert(in.end(), more.begin(), more.end());
    OggRebase rebase;
    const std::vector<std::uint8_t> out = FeedInPieces(rebase, in);
    EXPECT_FALSE(rebase.Understood());
    std::vector<std::uint8_t> expected = Join({{0x02, 0, 5, kOpusHead}, {0, 1, 5, "a"}});
    // Rebasing keeps page sizes, so the length of the two rebased pages is also where the
    // untouched rest of the input begins. The valid page after the garbage keeps granule 144000
    // too.
    expected.insert(expected.end(), in.begin() + static_cast<std::ptrdiff_t>(expected.size()),
                    in.end());
    EXPECT_EQ(out, expected);

    // A stream's end gives the page it was gathering as it is.
    OggRebase other;
    std::vector<std::uint8_t> held;
    other.Feed(in.data(), 30, &held);
    EXPECT_TRUE(held.empty());
    other.Flush(&held);
    EXPECT_EQ(held, std::vector<std::uint8_t>(in.begin(), in.begin() + 30));
}

// Beyond a stream's bytes: empty pages of its first logical stream, whose granule position
// puts the end years away, at offsets that are multiples of their size; zeros for any other.
TEST(StreamEnd, FarBeyondAnOggStreamLieEmptyPagesOfItsFirstStream) {
    const std::vector<std::uint8_t> head = Join({{0x02, 0, 0xCAFE, kOpusHead}});
    const std::uint64_t offset = 922337203685ull - 100;  // not a multiple of the page size
    std::vector<std::uint8_t> far(100);
    FillFarBeyond(head.data(), head.size(), offset, far.data(), far.size());
    // Distance from the offset to the next page boundary. The 100 bytes must hold this partial
    // page and the whole one after it.
    const std::size_t first = static_cast<std::size_t>(kFarPageSize - offset % kFarPageSize);
    std::vector<std::uint8_t> page(far.begin() + static_cast<std::ptrdiff_t>(first),
                                   far.begin() + static_cast<std::ptrdiff_t>(first + kFarPageSize));
    ASSERT_EQ(std::memcmp(page.data(), "OggS", 4), 0);
    std::uint64_t granule = 0;
    for (int i = 7; i >= 0; --i)
        granule = (granule << 8) | page[6 + static_cast<std::size_t>(i)];
    EXPECT_EQ(granule, kFarGranule);
    EXPECT_EQ(page[14] | page[15] << 8, 0xCAFE);
    EXPECT_EQ(page[5], 0);
    EXPECT_EQ(page[26], 0);
    // The top byte is widened to unsigned before the shift, as a value of 0x80 or more would not
    // fit a signed int.
    const std::uint32_t stored =
        page[22] | page[23] << 8 | page[24] << 16 | static_cast<std::uint32_t>(page[25]) << 24;
    std::fill(page.begin() + 22, page.begin() + 26, 0);
    EXPECT_EQ(OggCrc(page.data(), page.size()), stored);
    // The same bytes whichever way the reads split them.
    std::vector<std::uint8_t> parts(100);
    FillFarBeyond(head.data(), head.size(), offset, parts.data(), 33);
    FillFarBeyond(head.data(), head.size(), offset + 33, parts.data() + 33, 67);
    EXPECT_EQ(parts, far);

    const std::vector<std::uint8_t> mp3 = {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0};
    // The buffer still holds Ogg pages here, so the zeros must have been written by this call.
    FillFarBeyond(mp3.data(), mp3.size(), offset, far.data(), far.size());
    EXPECT_EQ(far, std::vector<std::uint8_t>(100, 0));
    FillFarBeyond(nullptr, 0, offset, far.data(), far.size());
    EXPECT_EQ(far, std::vector<std::uint8_t>(100, 0));
}

}  // namespace
