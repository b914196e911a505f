#include "urlreader/StreamEnd.h"

#include <array>
#include <cstring>

#include "urlreader/OggRebase.h"

namespace {

void PutLE(std::uint8_t* at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

void FillFarBeyond(const std::uint8_t* head, std::size_t headSize, std::uint64_t offset,
                   std::uint8_t* out, std::size_t size) {
    // The first page's capture pattern, version 0 and a beginning-of-stream page.
    const bool ogg = headSize >= 27 && std::memcmp(head, "OggS", 4) == 0 && head[4] == 0 &&
                     (head[5] & 0x02) != 0;
    if (!ogg) {
        std::memset(out, 0, size);
        return;
    }
    std::array<std::uint8_t, kFarPageSize> page{};
    std::memcpy(page.data(), "OggS", 4);
    page[5] = 0;  // a fresh page, neither first nor last
    PutLE(&page[6], kFarGranule, 8);
    std::memcpy(&page[14], head + 14, 4);  // the serial number
    PutLE(&page[18], 0x7FFFFFFF, 4);       // a sequence number far on
    page[26] = 0;                          // no segments
    PutLE(&page[22], OggCrc(page.data(), page.size()), 4);
    for (std::size_t i = 0; i < size; ++i)
        out[i] = page[(offset + i) % kFarPageSize];
}
