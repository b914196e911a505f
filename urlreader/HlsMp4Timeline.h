// The decode times of a live fMP4 presentation's segments, as the platform's splitter must see
// them. A live stream is joined at some segment whose fragments start at their place in the
// presentation (their tfdt: minutes or days in), and the splitter stamps each sample with that
// time, so the renderers would wait for it: nothing plays. So each segment's fragments are
// moved in time, track by track, to follow the segments read before it: the first starts at 0,
// and a segment that continues the one before (its tfdt within half a segment of where the one
// before ends, by EXTINF) keeps its distance from it, while one after a gap or a jump (a skipped
// segment, a discontinuity, a server that starts its numbering again) starts where the one
// before ends. Only the tfdt fields change; no byte moves.
// No platform types: tested on the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

#include "urlreader/HlsPlaylist.h"

class HlsMp4Timeline {
public:
    // The tracks' timescales (track_ID to mdhd timescale), from the initialization section.
    // False when it holds no track with a timescale.
    bool SetInit(const std::uint8_t* init, std::size_t size);

    // Moves the tfdt of each track fragment in the segment's top-level moof boxes; duration is
    // the segment's EXTINF. Tracks the initialization section did not name are left alone.
    void Rebase(std::uint8_t* segment, std::size_t size, HlsTicks duration);

private:
    struct Track {
        std::uint64_t timescale = 0;
        bool started = false;
        std::uint64_t lastOriginal = 0;  // the previous segment's first tfdt, as sent
        std::uint64_t lastMoved = 0;     // and as moved
        std::uint64_t lastDuration = 0;  // the previous segment's EXTINF, in the timescale
    };
    std::map<std::uint32_t, Track> m_tracks;
};
