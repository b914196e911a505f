// A finished (VOD) media playlist as the one byte stream the splitter reads: each segment's
// bytes after those of the one before, and before a segment the initialization section of
// its EXT-X-MAP when it differs from the one already in the stream. So an MPEG-TS playlist
// reads as one transport stream, an fMP4 one as a fragmented MP4 file.
//
// A piece's size is known up front only when the playlist gives a byte range and the piece is
// not encrypted; otherwise it becomes known once fetched: from its reply's Content-Length, or,
// for an AES-128 piece, from the padding in its last block (whose two last blocks can be
// fetched alone). A byte's position is answered only while every piece before it has a known
// size, so the splitter never gets bytes from a guessed place: a read further on must wait
// for the sizes of the pieces before it (Locate says which is missing first), which the reader
// learns by fetching them or asking for their sizes, several at once. Until every size is
// known, the stream's length is an estimate: known sizes plus, for each unknown piece, its
// duration at the byte rate of the pieces already known (the variant's BANDWIDTH before any
// is), so that the splitter's first guess at the duration is close.
//
// No platform types: tested on the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "urlreader/HlsPlaylist.h"

class HlsStreamLayout {
public:
    struct Piece {
        enum class Kind { Init, Media };
        Kind kind = Kind::Media;
        std::size_t segment = 0;  // the segment it is, or the one it comes before (Init)
        bool sizeKnown = false;
        std::uint64_t size = 0;  // when known
    };

    // The byte rate for estimates when no piece's size is known and no BANDWIDTH is given.
    static constexpr std::uint64_t kDefaultBitsPerSecond = 2000000;
    static constexpr std::uint64_t kDefaultInitBytes = 1024;

    // bandwidth: the variant's BANDWIDTH in bits per second, or 0 when unknown.
    HlsStreamLayout(const HlsMediaPlaylist& playlist, std::uint64_t bandwidth);

    // Times: the sum of the segments' EXTINF durations, where each segment starts, and the
    // segment that holds time t (the first for t < 0, the last from the end on).
    HlsTicks Duration() const { return m_starts.back(); }
    HlsTicks SegmentStart(std::size_t segment) const { return m_starts[segment]; }
    std::size_t SegmentAt(HlsTicks t) const;
    // The piece that a segment's own bytes are.
    std::size_t MediaPiece(std::size_t segment) const { return m_mediaPiece[segment]; }

    std::size_t PieceCount() const { return m_pieces.size(); }
    const Piece& PieceAt(std::size_t piece) const { return m_pieces[piece]; }

    // A piece's size, once learned. False with *problem, changing nothing, when it differs
    // from the size already known or the stream would pass kHlsMaxResourceBytes.
    bool SetPieceSize(std::size_t piece, std::uint64_t size, std::string* problem);

    struct Location {
        std::size_t piece = 0;
        std::uint64_t offset = 0;  // within the piece
    };
    enum class Lookup {
        Found,     // *location is the byte's place
        NeedSize,  // location->piece is the first piece whose size is unknown
        PastEnd,   // every size is known and position is at or past the end
    };
    Lookup Locate(std::uint64_t position, Location* location) const;

    // Where a piece starts in the stream: known for every piece up to the first unknown one.
    std::uint64_t PieceStart(std::size_t piece) const { return m_pieceStarts[piece]; }
    // The bytes whose positions are final: [0, ExactBytes()).
    std::uint64_t ExactBytes() const { return m_pieceStarts[m_firstUnknown]; }
    bool LengthKnown() const { return m_firstUnknown == m_pieces.size(); }
    std::uint64_t EstimatedLength() const;

private:
    std::vector<HlsTicks> m_starts;  // one more than segments: the last is the duration
    std::vector<HlsTicks> m_durations;
    std::vector<Piece> m_pieces;
    std::vector<std::size_t> m_mediaPiece;
    // Starts of the pieces up to and including the first unknown one (the rest are unset).
    std::vector<std::uint64_t> m_pieceStarts;
    std::size_t m_firstUnknown = 0;
    std::uint64_t m_knownBytes = 0;  // the sum of the known sizes
    std::uint64_t m_bandwidth;
};
