// A live playlist followed across reloads: the segments still to fetch, in media sequence
// order, each taken once. Playback starts three target durations behind the live edge (RFC
// 8216 6.3.3); each reload adds only the segments past the last one taken, by media sequence
// number, whatever the server's window now holds. A reload that goes back (a lower
// EXT-X-MEDIA-SEQUENCE, or a window that ends before what was taken) is set aside with a
// diagnostic; three in a row mean the server started its numbering again, and playback starts
// again at the new live edge. Segments that left the window before they were taken are
// skipped with a diagnostic, and the next one is marked as a discontinuity.
//
// Memory stays bounded: only the queue (at most kHlsMaxSegments segments; the oldest go first
// when the fetching falls that far behind) and a few numbers are kept.
// No platform types: tested on the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "urlreader/HlsPlaylist.h"

struct HlsReload {
    enum class Kind {
        Added,      // new segments queued (also after a skip: see lost)
        Unchanged,  // nothing new
        WentBack,   // set aside: the playlist went back in sequence
        Restarted,  // taken as a new start, at its live edge
    };
    Kind kind = Kind::Unchanged;
    std::size_t added = 0;
    std::uint64_t lost = 0;  // segments that were never taken
    std::string problem;     // for the diagnostic, when lost, WentBack or Restarted
};

class HlsLiveWindow {
public:
    // The first load of the playlist; a finished one is queued whole.
    explicit HlsLiveWindow(const HlsMediaPlaylist& first);

    HlsReload Merge(const HlsMediaPlaylist& reloaded);

    // How long after the start of the last load the next one should start: the target
    // duration, or half of it when the last reload brought nothing (RFC 8216 6.3.4).
    HlsTicks ReloadDelay() const;
    // No more reloads: the playlist has ended (EXT-X-ENDLIST, or a VOD type).
    bool Ended() const { return m_ended; }

    bool Empty() const { return m_queue.empty(); }
    std::size_t Queued() const { return m_queue.size(); }
    const HlsSegment& Front() const { return m_queue.front(); }
    void Pop() { m_queue.pop_front(); }

    // The media sequence number that the next segment queued must have.
    std::uint64_t NextSequence() const { return m_next; }

    // Reloads in a row that went back before playback starts again.
    static constexpr int kWentBackLimit = 3;

private:
    void Start(const HlsMediaPlaylist& playlist);
    // Queues a segment, marked as a discontinuity after a gap.
    void Append(const HlsSegment& segment);

    std::deque<HlsSegment> m_queue;
    std::uint64_t m_next = 0;
    std::uint64_t m_mediaSequence = 0;  // of the last playlist taken
    HlsTicks m_targetDuration = 0;
    bool m_ended = false;
    bool m_changed = true;
    int m_wentBack = 0;
    bool m_gap = false;         // segments were lost before the next one queued
    std::size_t m_dropped = 0;  // by this merge, for want of room
};
