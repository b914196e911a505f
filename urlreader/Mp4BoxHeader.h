#pragma once
// The header of a box of an MP4 (ISO base media) file as it is stated, and the big-endian
// numbers boxes are made of. What a stated size must fit is for the caller to say: the box
// walkers over a whole segment and over the first bytes of one need different rules.
#include <cstdint>
#include <cstring>

struct Mp4BoxHeader {
    std::uint64_t start = 0;
    std::uint64_t header = 0;  // 8, or 16 with a 64-bit size
    std::uint64_t size = 0;    // as stated: 0 is "to the end of its parent"
    char type[4] = {};

    bool Is(const char* name) const { return std::memcmp(type, name, 4) == 0; }
};

// The number of the given width (at most 8 bytes) at at, most significant byte first.
inline std::uint64_t Mp4Number(const std::uint8_t* at, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | at[i];
    return value;
}

// The header of the box at pos of data, which holds the bytes before end; false when the
// header (with its 64-bit size, where it has one) is not all there, or states a size smaller
// than itself (other than 0).
inline bool ReadMp4BoxHeader(const std::uint8_t* data, std::uint64_t pos, std::uint64_t end,
                             Mp4BoxHeader* box) {
    if (end < 8 || pos > end - 8)
        return false;
    box->start = pos;
    box->size = Mp4Number(data + pos, 4);
    box->header = 8;
    std::memcpy(box->type, data + pos + 4, 4);
    if (box->size == 1) {
        if (end < 16 || pos > end - 16)
            return false;
        box->size = Mp4Number(data + pos + 8, 8);
        box->header = 16;
    }
    return box->size == 0 || box->size >= box->header;
}
