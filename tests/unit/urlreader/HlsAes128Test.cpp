/*
 * Checks the steps around AES-128 decryption without decrypting anything: which IV a segment gets,
 * which cipher sizes are accepted, and how many bytes remain once the padding is verified. The
 * last two run tables of cases through one loop, and there a problem text must be set exactly when
 * the call returns false.
 */
#include "urlreader/HlsAes128.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(HlsAes128, TheIvIsTheKeysOwnOrTheMediaSequenceNumberBigEndian) {
    HlsKey key;
    const HlsIv zero{};
    EXPECT_EQ(HlsSegmentIv(key, 0), zero);
    const HlsIv numbered = {0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    EXPECT_EQ(HlsSegmentIv(key, 0x0102030405060708ull), numbered);
    // 300 is 0x012C (1 * 256 + 44), so just the last two of the sixteen bytes are set.
    const HlsIv last = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x2C};
    EXPECT_EQ(HlsSegmentIv(key, 300), last);
    // From here the key has its own IV, A0 up to AF, and it must win although 300 is still passed.
    key.hasIv = true;
    for (std::size_t i = 0; i < key.iv.size(); ++i)
        key.iv[i] = static_cast<std::uint8_t>(0xA0 + i);
    EXPECT_EQ(HlsSegmentIv(key, 300), key.iv);
}

TEST(HlsAes128, OnlyWholeBlocksCanBeASegment) {
    const struct {
        std::uint64_t size;
        bool ok;
    } cases[] = {{0, false}, {1, false}, {15, false}, {16, true}, {17, false}, {4096, true}};
    for (const auto& c : cases) {
        std::string problem;
        EXPECT_EQ(HlsCheckCipherSize(c.size, &problem), c.ok) << c.size;
        EXPECT_EQ(problem.empty(), c.ok);
    }
}

TEST(HlsAes128, PaddingIsCheckedBeforeItIsCutOff) {
    // Two blocks of 0x55, the last bytes set as each case says.
    const struct {
        std::vector<std::uint8_t> tail;
        std::size_t size;
        bool ok;
        std::size_t unpadded;
    } cases[] = {
        {{0x01}, 32, true, 31},
        {{0x02, 0x02}, 32, true, 30},
        {std::vector<std::uint8_t>(16, 0x10), 32, true, 16},  // a whole block of padding
        {std::vector<std::uint8_t>(16, 0x10), 16, true, 0},
        {{0x00}, 32, false, 0},
        {{0x11}, 32, false, 0},  // longer than a block
        {{0x01, 0x02, 0x02}, 32, true, 30},
        {{0x03, 0x02, 0x03}, 32, false, 0},  // one byte of it wrong
        {{0x55, 0x03, 0x03}, 32, false, 0},
        {std::vector<std::uint8_t>(17, 0x11), 32, false, 0},
        {{0x01}, 31, false, 0},  // not whole blocks
        {{}, 0, false, 0},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> plain(c.size, 0x55);
        // The tail overwrites the end of the buffer: {0x03, 0x02, 0x03} on 32 bytes lands at
        // offsets 29 to 31, so the last byte claims three bytes of padding and the one at 30
        // contradicts it.
        std::copy(c.tail.begin(), c.tail.end(),
                  plain.end() - static_cast<std::ptrdiff_t>(std::min(c.tail.size(), c.size)));
        // No case expects 12345, so finding it afterwards proves that a refusal leaves the output
        // alone.
        std::size_t unpadded = 12345;
        std::string problem;
        const std::vector<std::uint8_t> exact = plain;  // exact size: any read past it is caught
        EXPECT_EQ(HlsUnpaddedSize(exact.data(), exact.size(), &unpadded, &problem), c.ok)
            << c.size << " " << (c.tail.empty() ? -1 : c.tail.back());
        EXPECT_EQ(unpadded, c.ok ? c.unpadded : 12345u);
        EXPECT_EQ(problem.empty(), c.ok) << problem;
    }
}

}  // namespace
