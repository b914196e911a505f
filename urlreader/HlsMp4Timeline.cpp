/*
 * Shifts the decode times in live fMP4 segments, in place, so that each segment follows the one
 * handed over before it. SetInit walks the initialization section down to each track's header and
 * timescale and fills m_tracks; Rebase then looks up each track fragment by its id there and
 * rewrites its time field. SetInit therefore has to come first, since fragments of tracks not in
 * the map are passed over. Rebase carries the last segment's times over in m_tracks, so segments
 * must be given in playing order, each once.
 */
#include "urlreader/HlsMp4Timeline.h"

#include "urlreader/Mp4BoxHeader.h"

#include <cstring>
#include <vector>

namespace {

// Writes the low bytes of value in big-endian order, as MP4 fields are stored; higher bytes are
// dropped. With 4 bytes, 0x1234 becomes 00 00 12 34.
void Put(std::uint8_t* at, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        at[i] = static_cast<std::uint8_t>(value);
}

// Offsets count from the start of the whole buffer, not from the parent, so a box's body and end
// can be passed straight to Children. The end is exclusive.
struct Box {
    std::size_t start = 0;
    std::size_t body = 0;
    std::size_t end = 0;
    char type[4] = {};
};

// The box at pos within [pos, end); false when its header or its body does not fit.
bool BoxAt(const std::uint8_t* data, std::size_t pos, std::size_t end, Box* box) {
    Mp4BoxHeader header;
    if (!ReadMp4BoxHeader(data, pos, end, &header))
        return false;
    const std::uint64_t size = header.size == 0 ? end - pos : header.size;  // to its parent's end
    // Compared with the room left rather than by adding to pos, which a large 64-bit size could
    // wrap. Passing this test also means the narrowing casts below lose nothing.
    if (size > end - pos)
        return false;
    box->start = pos;
    box->body = pos + static_cast<std::size_t>(header.header);
    box->end = pos + static_cast<std::size_t>(size);
    std::memcpy(box->type, header.type, 4);
    return true;
}

bool Is(const Box& box, const char* type) { return std::memcmp(box.type, type, 4) == 0; }

// The children of [begin, end) of the given type.
std::vector<Box> Children(const std::uint8_t* data, std::size_t begin, std::size_t end,
                          const char* type) {
    std::vector<Box> found;
    Box box;
    // The walk stops at the first box that does not fit, and the boxes found before it are still
    // returned.
    for (std::size_t pos = begin; BoxAt(data, pos, end, &box); pos = box.end)
        if (Is(box, type))
            found.push_back(box);
    return found;
}

// tkhd's track_ID, after version and flags and two times of the version's width.
bool TrackId(const std::uint8_t* data, const Box& tkhd, std::uint32_t* id) {
    if (tkhd.body >= tkhd.end)
        return false;
    // Version and flags take 4 bytes and the two times 4 or 8 each: 4 + 2 * 4 = 12, or 4 + 2 * 8 =
    // 20 for version 1.
    const std::size_t at = tkhd.body + (data[tkhd.body] == 1 ? 20 : 12);
    if (at + 4 > tkhd.end)
        return false;
    *id = static_cast<std::uint32_t>(Mp4Number(data + at, 4));
    return true;
}

// mdhd's timescale, after the same fields.
std::uint64_t Timescale(const std::uint8_t* data, const Box& mdhd) {
    if (mdhd.body >= mdhd.end)
        return 0;
    const std::size_t at = mdhd.body + (data[mdhd.body] == 1 ? 20 : 12);
    return at + 4 > mdhd.end ? 0 : Mp4Number(data + at, 4);
}

}  // namespace

bool HlsMp4Timeline::SetInit(const std::uint8_t* init, std::size_t size) {
    // This also forgets where each track had got to, so the next segment starts at 0 again.
    m_tracks.clear();
    for (const Box& moov : Children(init, 0, size, "moov")) {
        for (const Box& trak : Children(init, moov.body, moov.end, "trak")) {
            const std::vector<Box> tkhd = Children(init, trak.body, trak.end, "tkhd");
            std::uint32_t id = 0;
            if (tkhd.empty() || !TrackId(init, tkhd.front(), &id))
                continue;
            for (const Box& mdia : Children(init, trak.body, trak.end, "mdia")) {
                const std::vector<Box> mdhd = Children(init, mdia.body, mdia.end, "mdhd");
                const std::uint64_t timescale = mdhd.empty() ? 0 : Timescale(init, mdhd.front());
                // An entry is created only here, so a track in the map has a timescale other than
                // 0.
                if (timescale != 0)
                    m_tracks[id].timescale = timescale;
            }
        }
    }
    return !m_tracks.empty();
}

void HlsMp4Timeline::Rebase(std::uint8_t* segment, std::size_t size, HlsTicks duration) {
    // Each track's shift for this segment, decided at its first tfdt.
    std::map<std::uint32_t, std::int64_t> shifts;
    for (const Box& moof : Children(segment, 0, size, "moof")) {
        for (const Box& traf : Children(segment, moof.body, moof.end, "traf")) {
            const std::vector<Box> tfhd = Children(segment, traf.body, traf.end, "tfhd");
            const std::vector<Box> tfdt = Children(segment, traf.body, traf.end, "tfdt");
            // The track id follows 4 bytes of version and flags, so the tfhd body needs at least 8
            // bytes.
            if (tfhd.empty() || tfdt.empty() || tfhd.front().body + 8 > tfhd.front().end)
                continue;
            const auto id =
                static_cast<std::uint32_t>(Mp4Number(segment + tfhd.front().body + 4, 4));
            const auto track = m_tracks.find(id);
            const Box& time = tfdt.front();
            if (track == m_tracks.end() || time.body >= time.end)
                continue;
            const int width = segment[time.body] == 1 ? 8 : 4;
            if (time.body + 4 + static_cast<std::size_t>(width) > time.end)
                continue;
            std::uint8_t* field = segment + time.body + 4;
            const std::uint64_t original = Mp4Number(field, width);
            Track& t = track->second;
            auto shift = shifts.find(id);
            // Only a track's first fragment in the segment picks the shift. Later ones reuse it,
            // which keeps the distances within the segment.
            if (shift == shifts.end()) {
                std::uint64_t moved = 0;
                if (t.started) {
                    // At a timescale of 90000, after a 6 s segment sent at 9000000 and moved to 0,
                    // 9540000 is expected. A tfdt of 9540300 is 300 off, within the 270000
                    // allowed, and moves to 540300; one of 20000000 is a jump and moves to 540000.
                    const std::uint64_t expected = t.lastOriginal + t.lastDuration;
                    const std::uint64_t apart =
                        original > expected ? original - expected : expected - original;
                    moved = apart <= t.lastDuration / 2 ? t.lastMoved + (original - t.lastOriginal)
                                                        : t.lastMoved + t.lastDuration;
                }
                t.started = true;
                t.lastOriginal = original;
                t.lastMoved = moved;
                // Whole seconds and the remainder are scaled apart to keep the products small:
                // 60050000 ticks at 90000 give 540000 + 450 = 540450.
                t.lastDuration =
                    static_cast<std::uint64_t>(duration) / kHlsTicksPerSecond * t.timescale +
                    static_cast<std::uint64_t>(duration) % kHlsTicksPerSecond * t.timescale /
                        kHlsTicksPerSecond;
                // The shift is usually negative. The unsigned difference wraps, and adding it back
                // below wraps the other way to give moved.
                shift = shifts.emplace(id, static_cast<std::int64_t>(moved - original)).first;
            }
            // Wraps round as the field does; a 32-bit field is 13 hours at 90 kHz.
            Put(field, original + static_cast<std::uint64_t>(shift->second), width);
        }
    }
}
