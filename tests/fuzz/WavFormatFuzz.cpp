// The WAV writer's format handling: a format block from the connection (an exact-size copy)
// through CheckWaveFormat; when accepted, headers for several data sizes, each checked field
// by field (the fmt chunk read back through the same check), and a stream's bookkeeping
// driven up to and past its limit.
#include <cstring>

#include "tests/fuzz/FuzzTargets.h"
#include "wavdest/WavFormat.h"
#include "wavdest/WavStream.h"

namespace {

using namespace wav;

// The top byte is widened before its shift because a byte of 0x80 or more moved up 24 places would
// not fit a signed int.
uint32_t U32At(const uint8_t* at) {
    return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

// Compared member by member, so padding bytes in the struct cannot make two equal formats differ.
bool SameFormat(const WaveFormat& a, const WaveFormat& b) {
    return a.formatTag == b.formatTag && a.channels == b.channels &&
           a.samplesPerSec == b.samplesPerSec && a.avgBytesPerSec == b.avgBytesPerSec &&
           a.blockAlign == b.blockAlign && a.bitsPerSample == b.bitsPerSample &&
           a.validBitsPerSample == b.validBitsPerSample && a.channelMask == b.channelMask &&
           std::memcmp(a.subFormat, b.subFormat, sizeof a.subFormat) == 0 && a.kind == b.kind;
}

// What any accepted format must satisfy, whatever its tag. The rate product is taken in 64 bits,
// so a block whose byte rate is right only after wrapping at 32 bits fails here. For 6 channels of
// 24 bits, blockAlign must be 6 * 3 = 18.
void CheckAccepted(const WaveFormat& f) {
    FUZZ_CHECK(f.channels > 0 && f.samplesPerSec > 0);
    FUZZ_CHECK(f.blockAlign == f.channels * (f.bitsPerSample / 8) && f.blockAlign > 0);
    FUZZ_CHECK(f.avgBytesPerSec == uint64_t{f.samplesPerSec} * f.blockAlign);
    if (f.kind == SampleKind::Float)
        FUZZ_CHECK(f.bitsPerSample == 32 || f.bitsPerSample == 64);
    else
        FUZZ_CHECK(f.bitsPerSample % 8 == 0 && f.bitsPerSample >= 8 && f.bitsPerSample <= 32);
}

// Builds the headers for one data size and walks them from front to back. With a 16-byte fmt body
// and no fact chunk, size is 20 + 16 + 8 = 44; one padded data byte then gives a RIFF size of 36 +
// 1 + 1 = 38, while the data chunk still states 1, as the pad byte is not part of its count.
void CheckHeader(const WaveFormat& f, uint64_t dataBytes, bool padded) {
    uint8_t out[kMaxHeaderSize];
    const size_t size = BuildHeader(f, dataBytes, padded, out);
    FUZZ_CHECK(size == HeaderSize(f) && size <= kMaxHeaderSize);
    const uint64_t pad = padded && dataBytes % 2 ? 1 : 0;
    FUZZ_CHECK(std::memcmp(out, "RIFF", 4) == 0 && std::memcmp(out + 8, "WAVEfmt ", 8) == 0);
    FUZZ_CHECK(U32At(out + 4) == size - 8 + dataBytes + pad);
    const uint32_t fmtSize = U32At(out + 16);
    // Bounds fmtSize before it is used as a length into out, leaving 8 bytes for the data chunk's
    // own header.
    FUZZ_CHECK(20 + fmtSize + 8 <= size);
    WaveFormat back;
    FUZZ_CHECK(CheckWaveFormat(out + 20, fmtSize, &back) == FormatCheck::Ok);
    // Only an extensible format must come back equal in every field; for the other tags the next
    // check compares just the fields that decide how the samples are read.
    FUZZ_CHECK(SameFormat(back, f) || f.formatTag != kTagExtensible);
    FUZZ_CHECK(back.formatTag == f.formatTag && back.kind == f.kind &&
               back.blockAlign == f.blockAlign && back.avgBytesPerSec == f.avgBytesPerSec);
    size_t at = 20 + fmtSize;
    if (f.kind == SampleKind::Float) {
        FUZZ_CHECK(std::memcmp(out + at, "fact", 4) == 0 && U32At(out + at + 4) == 4);
        // The count is in whole blocks, so a trailing partial block is dropped: with blockAlign 8,
        // one data byte gives 0.
        FUZZ_CHECK(U32At(out + at + 8) == dataBytes / f.blockAlign);
        at += 12;
    }
    FUZZ_CHECK(at + 8 == size && std::memcmp(out + at, "data", 4) == 0);
    FUZZ_CHECK(U32At(out + at + 4) == dataBytes);
}

bool Run(const uint8_t* data, size_t size) {
    FuzzReader in(data, size);
    const size_t blockBytes = in.U8();
    const FuzzBytes block = in.Bytes(blockBytes);
    const uint64_t someData = in.U32();
    const FuzzBytes arrivals = in.Rest();

    WaveFormat format;
    // A marker value that shows below whether a refused block changed the output.
    format.channels = 0xBEEF;
    const FuzzBytes exact = block;
    const FormatCheck check =
        CheckWaveFormat(exact.empty() ? nullptr : exact.data(), exact.size(), &format);
    FUZZ_CHECK(Describe(check) != nullptr);
    if (check != FormatCheck::Ok) {
        FUZZ_CHECK(format.channels == 0xBEEF);  // untouched on refusal
        return false;
    }
    CheckAccepted(format);

    // The limit is a whole number of blocks whose RIFF size, pad included, fits 32 bits, while one
    // more block and a pad byte would not. With a 44-byte header and blockAlign 4 it is
    // 4294967256: 36 more makes 4294967292, and another 5 passes 4294967295.
    const uint64_t most = MaxDataBytes(format);
    FUZZ_CHECK(most % format.blockAlign == 0);
    FUZZ_CHECK(HeaderSize(format) - 8 + most + most % 2 <= 0xFFFFFFFFu);
    FUZZ_CHECK(HeaderSize(format) - 8 + most + format.blockAlign + 1 > 0xFFFFFFFFu);
    const uint64_t sizes[] = {
        0, 1, format.blockAlign, someData % (most + 1), most, most - format.blockAlign};
    for (const uint64_t dataBytes : sizes)
        for (const bool padded : {false, true})
            CheckHeader(format, dataBytes, padded);

    // Arrivals of any size, the first one near the limit: the stream never takes more than
    // fits, and once full takes nothing.
    WavStream stream(format);
    FUZZ_CHECK(stream.NextDataOffset() == HeaderSize(format));
    // The first arrival stops arrivals[0] bytes short of the limit, so the later ones cross it. In
    // the seeds that byte is 5: the next arrival, 200 << 0, gets room for 5 and fills the stream,
    // and 13 << 5 = 416 then gets none.
    for (size_t i = 0; i < arrivals.size(); ++i) {
        const size_t n = i == 0
                             ? static_cast<size_t>(std::min<uint64_t>(most, SIZE_MAX)) - arrivals[0]
                             : size_t{arrivals[i]} << (arrivals[i] % 8);
        const size_t room = stream.Room(n);
        FUZZ_CHECK(room <= n && stream.DataBytes() + room <= most);
        FUZZ_CHECK(room == n || stream.DataBytes() + room == most);
        // Advance takes what Room granted, not n, or the count would pass the limit.
        stream.Advance(room);
        FUZZ_CHECK(stream.Full() == (stream.DataBytes() == most));
        FUZZ_CHECK(stream.NextDataOffset() == HeaderSize(format) + stream.DataBytes());
    }
    uint8_t out[kMaxHeaderSize];
    FUZZ_CHECK(stream.Header(stream.NeedsPad(), out) == HeaderSize(format));
    CheckHeader(format, stream.DataBytes(), stream.NeedsPad());
    return true;
}

// Lays the input out in the order Run reads it: size byte, block, four bytes of data size, then
// the arrivals. The block is 16 bytes for PCM, 18 with an empty extension for other plain tags,
// and 40 when a subtype is given.
FuzzBytes Block(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                const uint8_t* subFormat = nullptr, uint16_t validBits = 0) {
    const uint16_t align = static_cast<uint16_t>(channels * (bits / 8));
    FuzzBytes block;
    PutLE(block, tag, 2);
    PutLE(block, channels, 2);
    PutLE(block, rate, 4);
    PutLE(block, uint64_t{rate} * align, 4);
    PutLE(block, align, 2);
    PutLE(block, bits, 2);
    if (subFormat) {
        PutLE(block, 22, 2);
        PutLE(block, validBits, 2);
        PutLE(block, 3, 4);
        block.insert(block.end(), subFormat, subFormat + 16);
    } else if (tag != kTagPcm) {
        PutLE(block, 0, 2);
    }
    FuzzBytes input{static_cast<uint8_t>(block.size())};
    input.insert(input.end(), block.begin(), block.end());
    PutLE(input, 1234567, 4);
    input.insert(input.end(), {5, 200, 13, 1, 0, 255});
    return input;
}

// The sixth seed has 24 valid bits in 32-bit samples, so the two widths differ.
std::vector<FuzzSeed> Seeds() {
    return {
        Block(kTagPcm, 2, 44100, 16),
        Block(kTagPcm, 1, 8000, 8),
        Block(kTagPcm, 6, 48000, 24),
        Block(kTagIeeeFloat, 2, 48000, 32),
        Block(kTagIeeeFloat, 1, 96000, 64),
        Block(kTagExtensible, 2, 44100, 32, kSubFormatPcm, 24),
        Block(kTagExtensible, 8, 192000, 32, kSubFormatIeeeFloat, 32),
    };
}

}  // namespace

// Offsets count from the start of the input, so each block field sits one past its place in the
// block: the sample rate, at 4 in the block, is at 5.
const FuzzTarget& WavFormatTarget() {
    // The block size, then each field of the block up to the extensible part's subtype.
    static const FuzzTarget target{
        "wav_format", Run, Seeds, {0, 1, 3, 5, 9, 13, 15, 17, 19, 21, 25}, {}, 20240615};
    return target;
}
