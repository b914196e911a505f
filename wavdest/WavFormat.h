// The WAV file format as the WAV writer produces it, free of any platform header: checking an
// audio format block (the bytes of a WAVEFORMATEX or WAVEFORMATEXTENSIBLE) before any of it is
// trusted, and building the header that states a given amount of data.
//
// Layout of a file: "RIFF" size "WAVE", a "fmt " chunk holding the format as received, a
// "fact" chunk (frame count) for floating-point data, then "data" size and the sample bytes.
// Every size field is 32 bits, which bounds the data (MaxDataBytes).
#pragma once

#include <cstddef>
#include <cstdint>

namespace wav {

// Format tags of the format block.
constexpr uint16_t kTagPcm = 0x0001;
constexpr uint16_t kTagIeeeFloat = 0x0003;
constexpr uint16_t kTagExtensible = 0xFFFE;

enum class SampleKind { Pcm, Float };

struct WaveFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    // Of WAVE_FORMAT_EXTENSIBLE only (formatTag kTagExtensible).
    uint16_t validBitsPerSample = 0;
    uint32_t channelMask = 0;
    uint8_t subFormat[16] = {};
    SampleKind kind = SampleKind::Pcm;
};

enum class FormatCheck {
    Ok,
    TooShort,              // fewer bytes than the structure its tag names
    UnsupportedTag,        // neither PCM, IEEE float nor extensible
    UnsupportedSubFormat,  // extensible, but neither the PCM nor the IEEE float subtype
    NoChannels,
    NoRate,
    UnsupportedBits,  // PCM other than 8, 16, 24 or 32 bits; float other than 32 or 64
    BadValidBits,     // extensible: valid bits 0 or above the container's
    BadBlockAlign,    // not channels x bytes per sample
    BadByteRate,      // not rate x block align
};

// Reads and checks a format block of size bytes. On Ok, *format holds it; otherwise *format is
// untouched. Reads no byte beyond size.
FormatCheck CheckWaveFormat(const uint8_t* block, size_t size, WaveFormat* format);
// A short English description for diagnostics.
const char* Describe(FormatCheck check);

// The 16-byte subtype GUIDs of extensible PCM and IEEE float, in their byte order in a file.
extern const uint8_t kSubFormatPcm[16];
extern const uint8_t kSubFormatIeeeFloat[16];

// The largest header any accepted format needs.
constexpr size_t kMaxHeaderSize = 12 + 8 + 40 + 12 + 8;

// Bytes of the header before the first data byte.
size_t HeaderSize(const WaveFormat& format);

// The most data bytes a file of this format can state: whole frames, with the pad byte that
// an odd data chunk takes, within the 32-bit RIFF size.
uint64_t MaxDataBytes(const WaveFormat& format);

// Writes the header stating dataBytes (at most MaxDataBytes) into out and returns its size.
// padded: the pad byte that follows odd data is in the file, and the RIFF size counts it.
size_t BuildHeader(const WaveFormat& format, uint64_t dataBytes, bool padded,
                   uint8_t (&out)[kMaxHeaderSize]);

}  // namespace wav
