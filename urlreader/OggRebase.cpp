/*
 * Cuts a byte stream, arriving in pieces of whatever length, into whole Ogg pages and shifts the
 * granule positions of sample-counting streams. Feed gathers one page at a time in m_page,
 * PageSize judges it after each piece, and Page drops it or appends it to the output. What is
 * remembered per serial number in m_streams outlives a Splice, which is called between the old
 * connection's last bytes and the new one's first. Flush comes last and hands out an unfinished
 * page.
 */
#include "urlreader/OggRebase.h"

#include <array>
#include <cstring>

namespace {

constexpr std::size_t kHeader = 27;  // before the segment table
constexpr std::uint8_t kBeginning = 0x02;
constexpr std::int64_t kNoGranule = -1;  // a page on which no packet ends

// Entry i is byte i, placed in the top bits, after eight shifts: for 1, seven shifts reach
// 0x80000000 and the eighth leaves 0x04C11DB7.
std::array<std::uint32_t, 256> CrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t r = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
        table[i] = r;
    }
    return table;
}

std::uint64_t GetLE(const std::uint8_t* at, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | at[i];
    return v;
}

void PutLE(std::uint8_t* at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The size of the page at the start of bytes, 0 while more bytes are needed, or -1 when they
// are not an Ogg page.
long PageSize(const std::vector<std::uint8_t>& bytes) {
    // Compares only what has come, so "Og" asks for more while a wrong first byte is refused at
    // once.
    if (bytes.size() < kHeader)
        return std::memcmp(bytes.data(), "OggS", std::min<std::size_t>(bytes.size(), 4)) == 0 ? 0
                                                                                              : -1;
    if (std::memcmp(bytes.data(), "OggS", 4) != 0 || bytes[4] != 0)
        return -1;
    const std::size_t segments = bytes[26];
    if (bytes.size() < kHeader + segments)
        return 0;
    // At most 27 + 255 + 255 * 255 = 65307 bytes, which bounds what m_page holds.
    std::size_t size = kHeader + segments;
    for (std::size_t i = 0; i < segments; ++i)
        size += bytes[kHeader + i];
    return bytes.size() < size ? 0 : static_cast<long>(size);
}

// Whether a logical stream's first page starts a Vorbis or Opus stream, whose granule
// positions count samples.
bool CountsSamples(const std::uint8_t* page, std::size_t size) {
    const std::size_t body = kHeader + page[26];
    const auto starts = [&](const char* magic, std::size_t n) {
        return size >= body + n && std::memcmp(page + body, magic, n) == 0;
    };
    return starts("\x01vorbis", 7) || starts("OpusHead", 8);
}

}  // namespace

std::uint32_t OggCrc(const std::uint8_t* data, std::size_t size) {
    static const std::array<std::uint32_t, 256> table = CrcTable();
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i)
        crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xFF];
    return crc;
}

// The pointer goes into m_streams, so a later push_back may invalidate it.
OggRebase::Stream* OggRebase::Find(std::uint32_t serial) {
    for (Stream& s : m_streams)
        if (s.serial == serial)
            return &s;
    return nullptr;
}

void OggRebase::Feed(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>* out) {
    while (size > 0) {
        // Tested on every round, so the rest of a call in which gathering failed passes through
        // too.
        if (m_failed) {
            out->insert(out->end(), data, data + size);
            return;
        }
        // Gather the header and segment table first, then exactly the page's bytes.
        std::size_t want = kHeader;
        // With segments of 255 and 10 bytes, want goes 27, 29, 294. A finished page is cleared at
        // once, so n is never 0.
        if (m_page.size() >= kHeader)
            want = kHeader + m_page[26];
        if (m_page.size() >= want) {
            want = kHeader + m_page[26];
            for (std::size_t i = 0; i < m_page[26]; ++i)
                want += m_page[kHeader + i];
        }
        const std::size_t n = std::min(size, want - m_page.size());
        m_page.insert(m_page.end(), data, data + n);
        data += n;
        size -= n;
        const long page = PageSize(m_page);
        if (page < 0) {
            m_failed = true;
            out->insert(out->end(), m_page.begin(), m_page.end());
            m_page.clear();
        } else if (page > 0) {
            Page(out);
            m_page.clear();
        }
    }
}

void OggRebase::Page(std::vector<std::uint8_t>* out) {
    std::uint8_t* page = m_page.data();
    const std::uint32_t serial = static_cast<std::uint32_t>(GetLE(page + 14, 4));
    const std::int64_t granule = static_cast<std::int64_t>(GetLE(page + 6, 8));
    Stream* stream = Find(serial);
    if (!stream) {
        if (m_streams.size() == kMaxStreams) {
            out->insert(out->end(), m_page.begin(), m_page.end());
            return;
        }
        Stream s;
        s.serial = serial;
        // Decided once, on the first page seen of this serial; a stream joined without its
        // beginning page keeps its own positions.
        s.rebased = (page[5] & kBeginning) != 0 && CountsSamples(page, m_page.size());
        m_streams.push_back(s);
        stream = &m_streams.back();
    } else if (stream->skippingHeaders) {
        // What a new listener is sent first, which the stream has had.
        if ((page[5] & kBeginning) != 0 || granule == 0)
            return;
        stream->skippingHeaders = false;
    }
    if (stream->rebased && granule != 0 && granule != kNoGranule) {
        // If the first position is 480960, base is 480959, and a later 481920 becomes 961.
        if (!stream->haveBase) {
            stream->haveBase = true;
            stream->base = granule - 1;
        }
        // A position at or below base would come out as 0 or wrap to a huge value, so that page
        // stays as it came.
        if (granule > stream->base) {
            PutLE(page + 6, static_cast<std::uint64_t>(granule - stream->base), 8);
            // The checksum is defined over the page with its own field zero, so this comes after
            // the new position and before OggCrc.
            PutLE(page + 22, 0, 4);
            PutLE(page + 22, OggCrc(page, m_page.size()), 4);
        }
    }
    out->insert(out->end(), m_page.begin(), m_page.end());
}

void OggRebase::Flush(std::vector<std::uint8_t>* out) {
    out->insert(out->end(), m_page.begin(), m_page.end());
    m_page.clear();
}

void OggRebase::Splice() {
    // Left in place, the broken page would swallow the new connection's first bytes as its own.
    m_page.clear();
    for (Stream& s : m_streams)
        s.skippingHeaders = true;
}
