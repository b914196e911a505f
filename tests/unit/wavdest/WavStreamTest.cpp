/*
 * Checks the offset, size and padding arithmetic of a WAV data stream without writing a file. A
 * test builds a format from raw bytes, asks Room how many bytes may be taken, then reports them
 * with Advance, after which the offsets and the header must reflect the new count. Header sizes
 * are read back from the bytes at offsets 4 and 40.
 */
#include "wavdest/WavStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

wav::WaveFormat Stereo16() {
    // Little-endian fields: tag 1, 2 channels, 0xAC44 = 44100 frames per second, 0x2B110 = 176400
    // bytes per second (44100 * 4), 4 bytes per frame and 16 bits per sample.
    const uint8_t block[16] = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0};
    wav::WaveFormat format;
    EXPECT_EQ(wav::CheckWaveFormat(block, sizeof block, &format), wav::FormatCheck::Ok);
    return format;
}

uint32_t Get32(const uint8_t* p) {
    // The cast keeps a top byte of 0x80 or more from being shifted into the sign bit of an int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

TEST(WavStream, DataFollowsTheHeaderAndTheHeaderCountsOnlyWhatWasAdvanced) {
    wav::WavStream stream(Stereo16());
    EXPECT_EQ(stream.NextDataOffset(), 44u);
    EXPECT_EQ(stream.Room(4096), 4096u);
    uint8_t header[wav::kMaxHeaderSize];
    stream.Header(false, header);
    EXPECT_EQ(Get32(header + 40), 0u);  // asked for room, nothing written yet
    stream.Advance(4096);
    EXPECT_EQ(stream.NextDataOffset(), 44u + 4096);
    stream.Header(false, header);
    EXPECT_EQ(Get32(header + 40), 4096u);
    EXPECT_EQ(Get32(header + 4), 36u + 4096);
    stream.Restart();
    EXPECT_EQ(stream.DataBytes(), 0u);
    EXPECT_EQ(stream.NextDataOffset(), 44u);
}

TEST(WavStream, StopsTakingBytesAtTheLimitOnAFrameBoundary) {
    const wav::WaveFormat format = Stereo16();
    const uint64_t limit = wav::MaxDataBytes(format);
    wav::WavStream stream(format);
    // Up to 64 bytes before the limit, in pieces that a 32-bit size can carry.
    uint64_t left = limit - 64;
    while (left > 0) {
        // The piece size is a multiple of the 4-byte frame, so Room has no reason to shorten it
        // before the limit.
        const size_t piece = left > 0x40000000u ? 0x40000000u : static_cast<size_t>(left);
        ASSERT_EQ(stream.Room(piece), piece);
        stream.Advance(piece);
        left -= piece;
    }
    EXPECT_FALSE(stream.Full());
    // An odd-sized sample across the limit: only what fits, ending exactly at the limit.
    EXPECT_EQ(stream.Room(101), 64u);
    stream.Advance(64);
    EXPECT_TRUE(stream.Full());
    EXPECT_EQ(stream.DataBytes() % format.blockAlign, 0u);
    EXPECT_EQ(stream.Room(4), 0u);
    uint8_t header[wav::kMaxHeaderSize];
    stream.Header(true, header);
    EXPECT_EQ(Get32(header + 40), limit);
    // The right side is summed in 64 bits, so this also fails if the limit were so high that
    // adding 36 wrapped the 32-bit field.
    EXPECT_EQ(static_cast<uint64_t>(Get32(header + 4)), 36u + limit);
}

TEST(WavStream, OddDataNeedsAPadByteRightAfterIt) {
    const uint8_t block[16] = {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0};
    wav::WaveFormat format;
    ASSERT_EQ(wav::CheckWaveFormat(block, sizeof block, &format), wav::FormatCheck::Ok);
    wav::WavStream stream(format);
    EXPECT_FALSE(stream.NeedsPad());
    stream.Advance(stream.Room(3));
    EXPECT_TRUE(stream.NeedsPad());
    // 44 header bytes plus 3 data bytes. The fourth data byte then makes the count even and the
    // pad unnecessary.
    EXPECT_EQ(stream.PadOffset(), 47u);
    stream.Advance(stream.Room(1));
    EXPECT_FALSE(stream.NeedsPad());
}

}  // namespace
