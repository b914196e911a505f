#include "wavdest/WavStream.h"

namespace wav {

WavStream::WavStream(const WaveFormat& format)
    : m_format(format), m_headerSize(HeaderSize(format)), m_limit(MaxDataBytes(format)) {}

size_t WavStream::Room(size_t n) const {
    // The limit is a whole number of frames, so a stream cut there ends on a frame boundary.
    const uint64_t room = m_limit - m_dataBytes;
    return n < room ? n : static_cast<size_t>(room);
}

}  // namespace wav
