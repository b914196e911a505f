// The bookkeeping of one stream into a WAV file, free of any platform header: where each
// arriving byte goes, how much still fits, and the header that states what has been written.
//
// The file is written in an order that keeps it true when cut off at any moment: the data of
// a sample first, then the header that counts it, so the header never states more than the
// file holds. Once the RIFF size is at its 32-bit limit no further byte is taken.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wavdest/WavFormat.h"

namespace wav {

class WavStream {
public:
    explicit WavStream(const WaveFormat& format);

    // An empty file again, for a new run of the stream.
    void Restart() { m_dataBytes = m_statedBytes = 0; }

    const WaveFormat& Format() const { return m_format; }
    uint64_t DataBytes() const { return m_dataBytes; }
    // The file offset at which the next data byte goes.
    uint64_t NextDataOffset() const { return m_headerSize + m_dataBytes; }
    // How many of n arriving bytes fit: all of them up to the limit (MaxDataBytes), none
    // after it. Advance counts them once they are written.
    size_t Room(size_t n) const;
    void Advance(size_t n) { m_dataBytes += n; }
    // No further byte fits.
    bool Full() const { return m_dataBytes == m_limit; }

    // Bytes of data not yet counted by a header written with HeaderWritten.
    uint64_t Unstated() const { return m_dataBytes - m_statedBytes; }
    void HeaderWritten() { m_statedBytes = m_dataBytes; }

    // Odd data is followed by one pad byte at the end of the stream, at PadOffset.
    bool NeedsPad() const { return m_dataBytes % 2 != 0; }
    uint64_t PadOffset() const { return NextDataOffset(); }

    // The header for the data so far, for offset 0; padded once the pad byte is written.
    size_t Header(bool padded, uint8_t (&out)[kMaxHeaderSize]) const {
        return BuildHeader(m_format, m_dataBytes, padded, out);
    }

private:
    WaveFormat m_format;
    size_t m_headerSize;
    uint64_t m_limit;
    uint64_t m_dataBytes = 0;
    uint64_t m_statedBytes = 0;
};

}  // namespace wav
