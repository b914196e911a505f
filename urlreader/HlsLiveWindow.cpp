/*
 * Keeps the queue of segments still to fetch while the playlist is loaded again and again. Start
 * fills it from a first load or a restart; Merge compares each reload with m_next, the number
 * after the last segment queued, and appends only what lies past it. Lost segments set m_gap,
 * which marks the next one queued as a discontinuity.
 */
#include "urlreader/HlsLiveWindow.h"

HlsLiveWindow::HlsLiveWindow(const HlsMediaPlaylist& first) { Start(first); }

void HlsLiveWindow::Start(const HlsMediaPlaylist& playlist) {
    const std::vector<HlsSegment>& segments = playlist.segments;
    std::size_t start = 0;
    // Ten segments of 6 s with a target of 6 s: the walk back stops at 18 s, so the last three are
    // queued. A shorter playlist is queued whole.
    if (playlist.Live()) {
        // The latest segment that starts at least three target durations before the end.
        HlsTicks behind = 0;
        start = segments.size();
        while (start > 0 && behind < 3 * playlist.targetDuration)
            behind += segments[--start].duration;
    }
    for (std::size_t i = start; i < segments.size(); ++i)
        Append(segments[i]);
    m_next = playlist.mediaSequence + segments.size();
    m_mediaSequence = playlist.mediaSequence;
    m_targetDuration = playlist.targetDuration;
    m_ended = !playlist.Live();
    m_changed = true;
    m_wentBack = 0;
}

void HlsLiveWindow::Append(const HlsSegment& segment) {
    m_queue.push_back(segment);
    if (m_gap) {
        m_queue.back().discontinuity = true;
        m_gap = false;
    }
    // The oldest goes to make room, so the break in the stream now lies before the new front.
    if (m_queue.size() > kHlsMaxSegments) {
        m_queue.pop_front();
        ++m_dropped;
        m_queue.front().discontinuity = true;
    }
}

HlsReload HlsLiveWindow::Merge(const HlsMediaPlaylist& reloaded) {
    HlsReload result;
    if (m_ended) {
        m_changed = false;
        return result;  // a finished playlist does not change
    }
    const std::uint64_t first = reloaded.mediaSequence;
    const std::uint64_t end = first + reloaded.segments.size();  // past its last segment
    m_dropped = 0;
    // With m_next at 110, a reload holding 104 to 108 ends at 109 and counts as gone back. Two in
    // a row are set aside, the third restarts; a good reload in between sets the count to 0.
    if (first < m_mediaSequence || end < m_next) {
        if (++m_wentBack < kWentBackLimit) {
            result.kind = HlsReload::Kind::WentBack;
            result.problem = "a reload of the live playlist went back from segment " +
                             std::to_string(m_next - 1) + " to segments " + std::to_string(first) +
                             " to " + std::to_string(end) + " (exclusive); it is set aside";
            m_changed = false;
            return result;
        }
        result.kind = HlsReload::Kind::Restarted;
        result.problem = "the live playlist went back in " + std::to_string(kWentBackLimit) +
                         " reloads in a row; playback starts again at its live edge";
        result.lost = m_queue.size();
        m_queue.clear();
        // Set before Start, so the first segment queued from the new numbering carries the mark.
        m_gap = true;
        Start(reloaded);
        result.added = m_queue.size();
        return result;
    }
    m_wentBack = 0;
    m_mediaSequence = first;
    m_targetDuration = reloaded.targetDuration;
    if (first > m_next) {
        result.lost = first - m_next;
        result.problem = std::to_string(result.lost) + " live segments from segment " +
                         std::to_string(m_next) + " left the playlist before they were fetched";
        m_gap = true;
        m_next = first;
    }
    // m_next is at least first here, so the index cannot wrap. With m_next 110 and a reload of 105
    // to 112, it starts at index 5 and adds three.
    for (std::size_t i = static_cast<std::size_t>(m_next - first); i < reloaded.segments.size();
         ++i) {
        Append(reloaded.segments[i]);
        ++result.added;
    }
    m_next = end;
    if (m_dropped > 0) {
        result.lost += m_dropped;
        result.problem = std::to_string(m_dropped) +
                         " live segments were dropped unfetched: fetching fell too far behind";
    }
    m_ended = !reloaded.Live();
    // The end counts as a change even when it brings no segment.
    m_changed = result.added > 0 || m_ended;
    result.kind = result.added > 0 ? HlsReload::Kind::Added : HlsReload::Kind::Unchanged;
    return result;
}

HlsTicks HlsLiveWindow::ReloadDelay() const {
    return m_changed ? m_targetDuration : m_targetDuration / 2;
}
