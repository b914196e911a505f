// Live Ogg streams as a listener gets them: joined in the middle, with granule positions far
// from 0. The platform's splitter plays nothing of an Ogg stream whose sound does not start
// at time 0 (it ends it at once after its first seek), so the reader gives each Vorbis or
// Opus logical stream granule positions from 1 on: its first sound page's becomes 1 and
// every later page's moves with it (the first page's sound then starts just before 0).
// Pages are passed on whole, rewritten and with their checksum computed again; bytes that are
// not Ogg pages end the rewriting, and pass unchanged from then on.
//
// A reconnect to a live server splices another listener's stream on: the page that broke
// off is dropped, and so are the headers the server starts every listener with, for the
// logical streams the stream has already; the sound after them keeps the same offset, so
// its time jumps by what was missed. No platform types: tested and fuzzed on the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class OggRebase {
public:
    // Takes the stream's next bytes; appends to out those that are ready (whole pages).
    void Feed(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>* out);
    // The page being gathered, as it is (the stream's end came).
    void Flush(std::vector<std::uint8_t>* out);
    // The bytes fed next come from a new connection to a live server.
    void Splice();

    // Whether the bytes so far were Ogg pages.
    bool Understood() const { return !m_failed; }
    // Bytes held back in the page being gathered.
    std::size_t Held() const { return m_page.size(); }

    static constexpr std::size_t kMaxStreams = 16;  // logical streams kept track of

private:
    struct Stream {
        std::uint32_t serial = 0;
        bool rebased = false;  // Vorbis or Opus
        bool haveBase = false;
        std::int64_t base = 0;
        bool skippingHeaders = false;  // after a splice
    };

    // The complete page in m_page, passed on rewritten or dropped.
    void Page(std::vector<std::uint8_t>* out);
    Stream* Find(std::uint32_t serial);

    std::vector<std::uint8_t> m_page;
    std::vector<Stream> m_streams;
    bool m_failed = false;
};

// Ogg's page checksum: CRC-32 with the polynomial 0x04C11DB7, not reflected, no final xor.
std::uint32_t OggCrc(const std::uint8_t* data, std::size_t size);
