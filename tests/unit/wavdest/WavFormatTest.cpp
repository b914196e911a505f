#include "wavdest/WavFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using wav::FormatCheck;
using wav::WaveFormat;
using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// A WAVEFORMATEX block (18 bytes, cbSize 0) with consistent sizes.
Bytes Plain(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    Bytes b(18, 0);
    const uint16_t align = static_cast<uint16_t>(channels * (bits / 8));
    Put16(b, 0, tag);
    Put16(b, 2, channels);
    Put32(b, 4, rate);
    Put32(b, 8, rate * align);
    Put16(b, 12, align);
    Put16(b, 14, bits);
    return b;
}

// A WAVE_FORMAT_EXTENSIBLE block (40 bytes).
Bytes Extensible(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t validBits,
                 const uint8_t (&subFormat)[16], uint32_t mask = 0x3) {
    Bytes b = Plain(wav::kTagExtensible, channels, rate, bits);
    b.resize(40, 0);
    Put16(b, 16, 22);
    Put16(b, 18, validBits);
    Put32(b, 20, mask);
    std::memcpy(&b[24], subFormat, 16);
    return b;
}

Bytes Cut(Bytes b, size_t n) {
    b.resize(n);
    return b;
}

Bytes With(Bytes b, void (*change)(Bytes&)) {
    change(b);
    return b;
}

WaveFormat Checked(const Bytes& block) {
    WaveFormat format;
    EXPECT_EQ(wav::CheckWaveFormat(block.data(), block.size(), &format), FormatCheck::Ok);
    return format;
}

TEST(WavFormatCheck, AcceptsUncompressedPcmAndFloatAndRefusesTheRest) {
    const uint8_t kOther[16] = {0x55, 0, 0, 0,    0, 0,    0x10, 0,
                                0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    const struct {
        const char* what;
        Bytes block;
        FormatCheck expected;
    } cases[] = {
        {"8-bit mono", Plain(1, 1, 8000, 8), FormatCheck::Ok},
        {"16-bit stereo", Plain(1, 2, 44100, 16), FormatCheck::Ok},
        {"24-bit under the PCM tag", Plain(1, 2, 48000, 24), FormatCheck::Ok},
        {"32-bit", Plain(1, 2, 48000, 32), FormatCheck::Ok},
        {"PCM without cbSize (16 bytes)", Cut(Plain(1, 2, 44100, 16), 16), FormatCheck::Ok},
        {"float", Plain(3, 2, 48000, 32), FormatCheck::Ok},
        {"double", Plain(3, 1, 48000, 64), FormatCheck::Ok},
        {"extensible 6-channel PCM", Extensible(6, 48000, 16, 16, wav::kSubFormatPcm, 0x3F),
         FormatCheck::Ok},
        {"extensible 24 bits in 32", Extensible(2, 48000, 32, 24, wav::kSubFormatPcm),
         FormatCheck::Ok},
        {"extensible float", Extensible(2, 48000, 32, 32, wav::kSubFormatIeeeFloat),
         FormatCheck::Ok},
        {"15 bytes", Bytes(15, 0), FormatCheck::TooShort},
        {"extensible in 39 bytes", Cut(Extensible(2, 48000, 16, 16, wav::kSubFormatPcm), 39),
         FormatCheck::TooShort},
        {"extensible with cbSize 21",
         With(Extensible(2, 48000, 16, 16, wav::kSubFormatPcm), [](Bytes& b) { Put16(b, 16, 21); }),
         FormatCheck::TooShort},
        {"MP3 tag", Plain(0x55, 2, 44100, 16), FormatCheck::UnsupportedTag},
        {"extensible of another subtype", Extensible(2, 48000, 16, 16, kOther),
         FormatCheck::UnsupportedSubFormat},
        {"no channels", Plain(1, 0, 44100, 16), FormatCheck::NoChannels},
        {"no rate", Plain(1, 2, 0, 16), FormatCheck::NoRate},
        {"12-bit PCM", Plain(1, 1, 8000, 12), FormatCheck::UnsupportedBits},
        {"16-bit float", Plain(3, 1, 8000, 16), FormatCheck::UnsupportedBits},
        {"valid bits 0", Extensible(2, 48000, 16, 0, wav::kSubFormatPcm),
         FormatCheck::BadValidBits},
        {"valid bits above the container", Extensible(2, 48000, 16, 24, wav::kSubFormatPcm),
         FormatCheck::BadValidBits},
        {"block align off by one", With(Plain(1, 2, 44100, 16), [](Bytes& b) { Put16(b, 12, 5); }),
         FormatCheck::BadBlockAlign},
        // 65535 channels of 4 bytes overflow the 16-bit block align.
        {"block align that cannot be stated",
         With(Plain(1, 1, 8000, 32),
              [](Bytes& b) {
                  Put16(b, 2, 65535);
                  Put16(b, 12, static_cast<uint16_t>(65535 * 4));
              }),
         FormatCheck::BadBlockAlign},
        {"byte rate off",
         With(Plain(1, 2, 44100, 16), [](Bytes& b) { Put32(b, 8, 44100 * 4 - 1); }),
         FormatCheck::BadByteRate},
        {"byte rate beyond 32 bits",
         With(Plain(1, 8, 0x80000000u, 32), [](Bytes& b) { Put32(b, 8, 0); }),
         FormatCheck::BadByteRate},
    };
    for (const auto& c : cases) {
        WaveFormat format;
        format.channels = 77;  // untouched unless accepted
        const FormatCheck got = wav::CheckWaveFormat(c.block.data(), c.block.size(), &format);
        EXPECT_EQ(got, c.expected) << c.what << ": " << wav::Describe(got);
        if (got != FormatCheck::Ok) {
            EXPECT_EQ(format.channels, 77) << c.what;
        }
    }
    WaveFormat format;
    EXPECT_EQ(wav::CheckWaveFormat(nullptr, 40, &format), FormatCheck::TooShort);
}

// The chunks of a header, read back independently of the writer.
struct Chunk {
    std::string id;
    Bytes body;
};
std::vector<Chunk> Chunks(const uint8_t* p, size_t size, uint32_t* riffSize) {
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 4), "RIFF");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 8), 4), "WAVE");
    *riffSize = Get32(p + 4);
    std::vector<Chunk> chunks;
    size_t at = 12;
    while (at + 8 <= size) {
        Chunk c{std::string(reinterpret_cast<const char*>(p + at), 4), {}};
        const uint32_t n = Get32(p + at + 4);
        at += 8;
        if (c.id == "data") {  // its body is the data, which follows the header
            c.body.resize(4);
            Put32(c.body, 0, n);
            chunks.push_back(c);
            EXPECT_EQ(at, size) << "data must be the header's last chunk";
            break;
        }
        EXPECT_LE(at + n, size);
        c.body.assign(p + at, p + at + n);
        chunks.push_back(c);
        at += n;
    }
    return chunks;
}

TEST(WavHeader, CanonicalPcmHeaderByteForByte) {
    const WaveFormat format = Checked(Plain(1, 2, 44100, 16));
    uint8_t out[wav::kMaxHeaderSize];
    ASSERT_EQ(wav::BuildHeader(format, 1000, false, out), 44u);
    const uint8_t expected[44] = {'R', 'I', 'F',  'F',  0x0C, 0x04, 0,    0,    'W',  'A', 'V',
                                  'E', 'f', 'm',  't',  ' ',  16,   0,    0,    0,    1,   0,
                                  2,   0,   0x44, 0xAC, 0,    0,    0x10, 0xB1, 0x02, 0,   4,
                                  0,   16,  0,    'd',  'a',  't',  'a',  0xE8, 0x03, 0,   0};
    EXPECT_EQ(Bytes(out, out + 44), Bytes(expected, expected + 44));
}

TEST(WavHeader, StatesTheFormatAsReceivedAndTheDataWithItsSizes) {
    const struct {
        const char* what;
        Bytes block;
        size_t headerSize;
        size_t fmtSize;
        bool fact;
    } cases[] = {
        {"PCM", Plain(1, 1, 8000, 8), 44, 16, false},
        {"float", Plain(3, 2, 48000, 32), 58, 18, true},
        {"extensible PCM", Extensible(6, 48000, 16, 16, wav::kSubFormatPcm, 0x3F), 68, 40, false},
        {"extensible float", Extensible(2, 48000, 32, 32, wav::kSubFormatIeeeFloat), 80, 40, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const WaveFormat format = Checked(c.block);
        EXPECT_EQ(wav::HeaderSize(format), c.headerSize);
        const uint64_t data = 12u * format.blockAlign;
        uint8_t out[wav::kMaxHeaderSize];
        ASSERT_EQ(wav::BuildHeader(format, data, false, out), c.headerSize);
        uint32_t riffSize = 0;
        const std::vector<Chunk> chunks = Chunks(out, c.headerSize, &riffSize);
        EXPECT_EQ(riffSize, c.headerSize - 8 + data);
        ASSERT_EQ(chunks.size(), c.fact ? 3u : 2u);
        EXPECT_EQ(chunks[0].id, "fmt ");
        ASSERT_EQ(chunks[0].body.size(), c.fmtSize);
        // The fields of the format block as received; a non-PCM format states cbSize 0.
        EXPECT_EQ(Bytes(chunks[0].body.begin(), chunks[0].body.begin() + 16),
                  Bytes(c.block.begin(), c.block.begin() + 16));
        if (c.fmtSize == 40) {
            EXPECT_EQ(chunks[0].body, Bytes(c.block.begin(), c.block.begin() + 40));
        }
        if (c.fmtSize == 18) {
            EXPECT_EQ(chunks[0].body[16] | chunks[0].body[17], 0);
        }
        if (c.fact) {
            EXPECT_EQ(chunks[1].id, "fact");
            ASSERT_EQ(chunks[1].body.size(), 4u);
            EXPECT_EQ(Get32(chunks[1].body.data()), 12u);
        }
        EXPECT_EQ(chunks.back().id, "data");
        EXPECT_EQ(Get32(chunks.back().body.data()), data);
    }
}

TEST(WavHeader, OddDataCountsItsPadByteOnlyOnceItIsWritten) {
    const WaveFormat format = Checked(Plain(1, 1, 8000, 8));
    uint8_t out[wav::kMaxHeaderSize];
    wav::BuildHeader(format, 3, false, out);
    EXPECT_EQ(Get32(out + 4), 36u + 3);
    EXPECT_EQ(Get32(out + 40), 3u);
    wav::BuildHeader(format, 3, true, out);
    EXPECT_EQ(Get32(out + 4), 36u + 4);
    EXPECT_EQ(Get32(out + 40), 3u);  // the data chunk's size never counts the pad
    wav::BuildHeader(format, 4, true, out);
    EXPECT_EQ(Get32(out + 4), 36u + 4);  // even data has no pad
}

TEST(WavHeader, MaxDataIsTheLastWholeFrameWithinTheRiffSize) {
    const Bytes blocks[] = {
        Plain(1, 1, 8000, 8),
        Plain(1, 2, 44100, 16),
        Plain(1, 1, 48000, 24),
        Plain(1, 3, 48000, 24),
        Plain(3, 2, 48000, 64),
        Extensible(6, 48000, 16, 16, wav::kSubFormatPcm, 0x3F),
        Extensible(5, 48000, 24, 24, wav::kSubFormatPcm, 0x1F),
    };
    constexpr uint64_t kMaxRiff = 0xFFFFFFFFu;
    for (const Bytes& block : blocks) {
        const WaveFormat format = Checked(block);
        const uint64_t frame = format.blockAlign;
        const uint64_t overhead = wav::HeaderSize(format) - 8;
        const uint64_t max = wav::MaxDataBytes(format);
        SCOPED_TRACE("block align " + std::to_string(frame));
        EXPECT_EQ(max % frame, 0u);
        EXPECT_LE(overhead + max + max % 2, kMaxRiff);
        const uint64_t next = max + frame;
        EXPECT_GT(overhead + next + next % 2, kMaxRiff);
        uint8_t out[wav::kMaxHeaderSize];
        wav::BuildHeader(format, max, true, out);
        EXPECT_EQ(Get32(out + 4), overhead + max + max % 2);
    }
    // 8-bit mono: the room left by a 44-byte header is odd, and the pad byte must fit too.
    EXPECT_EQ(wav::MaxDataBytes(Checked(Plain(1, 1, 8000, 8))), kMaxRiff - 36 - 1);
}

}  // namespace
