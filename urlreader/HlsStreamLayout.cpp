/*
 * Turns a playlist's segments into an ordered list of pieces and maps stream positions onto them
 * as their sizes become known. The constructor builds the pieces and the time table; after that
 * only SetPieceSize changes anything, and Locate and EstimatedLength compute their answers from
 * the current state. Both the constructor and SetPieceSize push m_firstUnknown forward over pieces
 * of known size, filling m_pieceStarts as they go, so a position once final never moves. Nothing
 * here locks, so a caller sharing the object between threads must serialize SetPieceSize with the
 * lookups.
 */
#include "urlreader/HlsStreamLayout.h"

#include <algorithm>

namespace {

bool SameMap(const HlsMap* a, const HlsMap* b) {
    return a == b || (a && b && a->uri == b->uri && a->range.offset == b->range.offset &&
                      a->range.length == b->range.length && a->key == b->key);
}

}  // namespace

HlsStreamLayout::HlsStreamLayout(const HlsMediaPlaylist& playlist, std::uint64_t bandwidth)
    : m_bandwidth(bandwidth) {
    const std::vector<HlsSegment>& segments = playlist.segments;
    m_starts.reserve(segments.size() + 1);
    m_starts.push_back(0);
    const HlsMap* inStream = nullptr;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const HlsSegment& segment = segments[i];
        m_starts.push_back(m_starts.back() + segment.duration);
        m_durations.push_back(segment.duration);
        const HlsMap* map = segment.map.get();
        if (map && !SameMap(map, inStream)) {
            Piece init;
            init.kind = Piece::Kind::Init;
            init.segment = i;
            // Clear sub-ranges are as long as they say; an encrypted one loses its padding.
            init.sizeKnown = map->range.length != 0 && !map->key;
            init.size = init.sizeKnown ? map->range.length : 0;
            m_pieces.push_back(init);
        }
        // Set even when map is null: with maps A, none, A the section is inserted again before the
        // third segment.
        inStream = map;
        Piece media;
        media.segment = i;
        media.sizeKnown = segment.range.length != 0 && !segment.key;
        media.size = media.sizeKnown ? segment.range.length : 0;
        // Taken before the push, so it is the media piece's own index: a first segment with a map
        // gets 1, its section being piece 0.
        m_mediaPiece.push_back(m_pieces.size());
        m_pieces.push_back(media);
    }
    for (const Piece& piece : m_pieces)
        m_knownBytes += piece.size;
    // One entry more than pieces, so that ExactBytes can read the end of the last piece once all
    // sizes are known. Sizes 100, 200, unknown give starts 0, 100, 300 and m_firstUnknown 2.
    m_pieceStarts.assign(m_pieces.size() + 1, 0);
    while (m_firstUnknown < m_pieces.size() && m_pieces[m_firstUnknown].sizeKnown) {
        m_pieceStarts[m_firstUnknown + 1] =
            m_pieceStarts[m_firstUnknown] + m_pieces[m_firstUnknown].size;
        ++m_firstUnknown;
    }
}

std::size_t HlsStreamLayout::SegmentAt(HlsTicks t) const {
    const std::size_t count = m_starts.size() - 1;
    if (count == 0)
        return 0;
    // The search leaves out the final entry, the total duration, so a time past the end falls in
    // the last segment. With starts 0, 10 and total 20, t = 10 and t = 25 both give segment 1.
    const auto after = std::upper_bound(m_starts.begin(),
                                        m_starts.begin() + static_cast<std::ptrdiff_t>(count), t);
    if (after == m_starts.begin())
        return 0;
    return static_cast<std::size_t>(after - m_starts.begin()) - 1;
}

bool HlsStreamLayout::SetPieceSize(std::size_t piece, std::uint64_t size, std::string* problem) {
    Piece& p = m_pieces[piece];
    if (p.sizeKnown) {
        if (p.size == size)
            return true;
        *problem = "segment " + std::to_string(p.segment) + " came with " + std::to_string(size) +
                   " bytes, not the " + std::to_string(p.size) + " it had before";
        return false;
    }
    // Compared with the room left, because m_knownBytes + size could wrap for a huge size.
    if (size > kHlsMaxResourceBytes - m_knownBytes) {
        *problem =
            "the segments add up to more than " + std::to_string(kHlsMaxResourceBytes) + " bytes";
        return false;
    }
    p.size = size;
    p.sizeKnown = true;
    m_knownBytes += size;
    // Sizes may arrive in any order. If piece 3 is learned before piece 2, nothing moves until
    // piece 2 arrives, and then the loop passes both.
    while (m_firstUnknown < m_pieces.size() && m_pieces[m_firstUnknown].sizeKnown) {
        m_pieceStarts[m_firstUnknown + 1] =
            m_pieceStarts[m_firstUnknown] + m_pieces[m_firstUnknown].size;
        ++m_firstUnknown;
    }
    return true;
}

HlsStreamLayout::Lookup HlsStreamLayout::Locate(std::uint64_t position, Location* location) const {
    if (position >= ExactBytes()) {
        if (LengthKnown())
            return Lookup::PastEnd;
        location->piece = m_firstUnknown;
        location->offset = 0;
        return Lookup::NeedSize;
    }
    // The last piece that starts at or before position; empty pieces are passed over.
    const auto end = m_pieceStarts.begin() + static_cast<std::ptrdiff_t>(m_firstUnknown) + 1;
    // Entries after m_firstUnknown are still zero and would break the sorted order, so the search
    // stops there. With starts 0, 100, 100, 300, position 100 gives piece 2, not the empty piece
    // 1.
    const auto after = std::upper_bound(m_pieceStarts.begin(), end, position);
    location->piece = static_cast<std::size_t>(after - m_pieceStarts.begin()) - 1;
    location->offset = position - m_pieceStarts[location->piece];
    return Lookup::Found;
}

std::uint64_t HlsStreamLayout::EstimatedLength() const {
    std::uint64_t knownMedia = 0;
    HlsTicks knownTicks = 0;
    std::uint64_t knownInit = 0;
    std::uint64_t inits = 0;
    std::uint64_t total = 0;
    for (const Piece& piece : m_pieces) {
        if (!piece.sizeKnown)
            continue;
        total += piece.size;
        if (piece.kind == Piece::Kind::Init) {
            knownInit += piece.size;
            ++inits;
        } else {
            knownMedia += piece.size;
            knownTicks += m_durations[piece.segment];
        }
    }
    // Bytes per second of the media known so far, else of the variant's bandwidth.
    const long double bytesPerTick =
        knownTicks > 0
            ? static_cast<long double>(knownMedia) / knownTicks
            : static_cast<long double>(m_bandwidth ? m_bandwidth : kDefaultBitsPerSecond) / 8 /
                  kHlsTicksPerSecond;
    const std::uint64_t initGuess = inits ? knownInit / inits : kDefaultInitBytes;
    long double guessed = 0;
    for (const Piece& piece : m_pieces) {
        if (piece.sizeKnown)
            continue;
        guessed += piece.kind == Piece::Kind::Init
                       ? static_cast<long double>(initGuess)
                       : bytesPerTick * static_cast<long double>(m_durations[piece.segment]);
    }
    const long double room = static_cast<long double>(kHlsMaxResourceBytes - total);
    // Capped before the cast, since converting a floating value too large for the integer type is
    // undefined. Once every size is known, guessed is 0 and the result is exact.
    return total + static_cast<std::uint64_t>(std::min(guessed, room));
}
