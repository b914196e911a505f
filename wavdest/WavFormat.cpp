/*
 * Checks the raw bytes of an audio format block and builds, from the fields it accepts, the header
 * of a WAV file. CheckWaveFormat comes first: the size, limit and header functions take the
 * WaveFormat it fills in and do not check the fields again. HeaderSize and BuildHeader both depend
 * on FmtBodySize and IsFloatFile, so the data offset worked out beforehand matches the bytes
 * written later. Nothing is kept between calls, so a header can be rebuilt for a new data count at
 * any time.
 */
#include "wavdest/WavFormat.h"

#include <cstring>

namespace wav {

// {00000001-0000-0010-8000-00AA00389B71} and {00000003-...}: the first field little-endian.
const uint8_t kSubFormatPcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                   0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
const uint8_t kSubFormatIeeeFloat[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                         0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

namespace {

constexpr size_t kWaveFormatSize = 16;  // up to wBitsPerSample: all that PCM needs
constexpr size_t kExtensibleSize = 40;  // WAVEFORMATEX (18) and its 22 extra bytes
constexpr uint16_t kExtensibleExtra = 22;
constexpr uint64_t kMaxRiffSize = 0xFFFFFFFFu;

// Built up from single bytes, so the block needs no alignment and reads as little-endian on any
// host.
uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Read32(const uint8_t* p) {
    // Each byte is widened before its shift: a top byte of 0x80 or more, shifted by 24 as an int,
    // would run into the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool SupportedBits(SampleKind kind, uint16_t bits) {
    if (kind == SampleKind::Float)
        return bits == 32 || bits == 64;
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Goes by kind, not by tag, so extensible float gets its fact chunk too.
bool IsFloatFile(const WaveFormat& format) { return format.kind == SampleKind::Float; }

// The size of the fmt chunk's body as written: the format as received, cut to what its tag
// defines (no trailing bytes of an unknown extension).
uint32_t FmtBodySize(const WaveFormat& format) {
    switch (format.formatTag) {
    case kTagExtensible:
        return kExtensibleSize;
    case kTagIeeeFloat:
        return 18;  // WAVEFORMATEX with cbSize 0, as non-PCM formats are written
    default:
        return kWaveFormatSize;
    }
}

// Appends little-endian fields without a bounds check; the buffer must hold the whole header, at
// most 80 bytes (extensible float).
class Writer {
public:
    explicit Writer(uint8_t* out) : m_out(out) {}
    // Four letters and the terminator, which is not written.
    void Tag(const char (&tag)[5]) { Bytes(tag, 4); }
    void U16(uint32_t v) {
        m_out[m_n++] = static_cast<uint8_t>(v);
        m_out[m_n++] = static_cast<uint8_t>(v >> 8);
    }
    // Keeps the low 32 bits and silently drops the rest, so sizes must be held within MaxDataBytes
    // beforehand.
    void U32(uint64_t v) {
        for (int shift = 0; shift < 32; shift += 8)
            m_out[m_n++] = static_cast<uint8_t>(v >> shift);
    }
    void Bytes(const void* p, size_t n) {
        std::memcpy(m_out + m_n, p, n);
        m_n += n;
    }
    size_t Size() const { return m_n; }

private:
    uint8_t* const m_out;
    size_t m_n = 0;
};

}  // namespace

FormatCheck CheckWaveFormat(const uint8_t* block, size_t size, WaveFormat* format) {
    if (!block || size < kWaveFormatSize)
        return FormatCheck::TooShort;
    WaveFormat f;
    f.formatTag = Read16(block);
    f.channels = Read16(block + 2);
    f.samplesPerSec = Read32(block + 4);
    f.avgBytesPerSec = Read32(block + 8);
    f.blockAlign = Read16(block + 12);
    f.bitsPerSample = Read16(block + 14);
    switch (f.formatTag) {
    case kTagPcm:
        f.kind = SampleKind::Pcm;
        break;
    case kTagIeeeFloat:
        f.kind = SampleKind::Float;
        break;
    case kTagExtensible:
        // The size test comes first, so that the extra-byte count at offset 16 is read only when
        // it is there.
        if (size < kExtensibleSize || Read16(block + 16) < kExtensibleExtra)
            return FormatCheck::TooShort;
        f.validBitsPerSample = Read16(block + 18);
        f.channelMask = Read32(block + 20);
        std::memcpy(f.subFormat, block + 24, sizeof f.subFormat);
        if (std::memcmp(f.subFormat, kSubFormatPcm, 16) == 0)
            f.kind = SampleKind::Pcm;
        else if (std::memcmp(f.subFormat, kSubFormatIeeeFloat, 16) == 0)
            f.kind = SampleKind::Float;
        else
            return FormatCheck::UnsupportedSubFormat;
        break;
    default:
        return FormatCheck::UnsupportedTag;
    }
    if (f.channels == 0)
        return FormatCheck::NoChannels;
    if (f.samplesPerSec == 0)
        return FormatCheck::NoRate;
    if (!SupportedBits(f.kind, f.bitsPerSample))
        return FormatCheck::UnsupportedBits;
    if (f.formatTag == kTagExtensible &&
        (f.validBitsPerSample == 0 || f.validBitsPerSample > f.bitsPerSample))
        return FormatCheck::BadValidBits;
    // Stereo at 24 bits must give 2 * 3 = 6. With channels and bits already checked, an accepted
    // block align is never 0.
    if (f.blockAlign != static_cast<uint32_t>(f.channels) * (f.bitsPerSample / 8))
        return FormatCheck::BadBlockAlign;
    // The product is taken in 64 bits, so a huge rate cannot wrap round to a matching value.
    if (f.avgBytesPerSec != static_cast<uint64_t>(f.samplesPerSec) * f.blockAlign)
        return FormatCheck::BadByteRate;
    *format = f;
    return FormatCheck::Ok;
}

const char* Describe(FormatCheck check) {
    switch (check) {
    case FormatCheck::Ok:
        return "accepted";
    case FormatCheck::TooShort:
        return "format block too short for its tag";
    case FormatCheck::UnsupportedTag:
        return "format tag is not PCM, IEEE float or extensible";
    case FormatCheck::UnsupportedSubFormat:
        return "extensible format of neither PCM nor IEEE float";
    case FormatCheck::NoChannels:
        return "no channels";
    case FormatCheck::NoRate:
        return "no sample rate";
    case FormatCheck::UnsupportedBits:
        return "unsupported bits per sample";
    case FormatCheck::BadValidBits:
        return "valid bits outside the sample container";
    case FormatCheck::BadBlockAlign:
        return "block align is not channels times sample size";
    case FormatCheck::BadByteRate:
        return "byte rate is not sample rate times block align";
    }
    return "unknown";
}

size_t HeaderSize(const WaveFormat& format) {
    // RIFF head, fmt chunk head and body, fact chunk, data chunk head: 44 bytes for plain PCM, 58
    // for plain float, 68 for extensible PCM.
    return 12 + 8 + FmtBodySize(format) + (IsFloatFile(format) ? 12 : 0) + 8;
}

uint64_t MaxDataBytes(const WaveFormat& format) {
    // The RIFF size counts everything after its own field: the header past its first 8
    // bytes, the data and the pad byte of odd data.
    const uint64_t room = kMaxRiffSize - (HeaderSize(format) - 8);
    const uint64_t frame = format.blockAlign ? format.blockAlign : 1;
    uint64_t data = room / frame * frame;
    // Odd data needs room for its pad byte. Mono 24-bit PCM: room is 4294967295 - 36 = 4294967259,
    // exactly 1431655753 frames of 3 bytes, but odd; one frame less gives 4294967256. An odd total
    // implies an odd frame size, so one step always makes it even.
    if (data % 2 && data + 1 > room)
        data -= frame;
    return data;
}

size_t BuildHeader(const WaveFormat& format, uint64_t dataBytes, bool padded,
                   uint8_t (&out)[kMaxHeaderSize]) {
    const size_t headerSize = HeaderSize(format);
    const uint64_t pad = padded && dataBytes % 2 ? 1 : 0;
    Writer w(out);
    w.Tag("RIFF");
    // With a 44-byte header, 1001 data bytes and the pad written, this is 36 + 1001 + 1 = 1038,
    // while the data chunk still states 1001.
    w.U32(headerSize - 8 + dataBytes + pad);
    w.Tag("WAVE");
    w.Tag("fmt ");
    const uint32_t fmtSize = FmtBodySize(format);
    w.U32(fmtSize);
    w.U16(format.formatTag);
    w.U16(format.channels);
    w.U32(format.samplesPerSec);
    w.U32(format.avgBytesPerSec);
    w.U16(format.blockAlign);
    w.U16(format.bitsPerSample);
    if (fmtSize > kWaveFormatSize) {
        const bool extensible = format.formatTag == kTagExtensible;
        w.U16(extensible ? kExtensibleExtra : 0);
        if (extensible) {
            w.U16(format.validBitsPerSample);
            w.U32(format.channelMask);
            w.Bytes(format.subFormat, sizeof format.subFormat);
        }
    }
    if (IsFloatFile(format)) {
        w.Tag("fact");
        w.U32(4);
        // Frames, not single samples: 8000 bytes of 32-bit stereo float are 1000. An incomplete
        // last frame is not counted.
        w.U32(dataBytes / (format.blockAlign ? format.blockAlign : 1));
    }
    w.Tag("data");
    w.U32(dataBytes);
    return w.Size();
}

}  // namespace wav
