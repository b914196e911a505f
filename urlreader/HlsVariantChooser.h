// Which variant of a master playlist the next segment comes from. Playback starts from a
// middle variant (by bandwidth), then after each segment takes the highest variant whose
// BANDWIDTH the last segments came in fast enough for: at least 1.5 times it, measured over
// their bytes and download times together. It is asked once per segment, so a switch only
// ever happens at a segment boundary. No platform types: tested on the host.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

class HlsVariantChooser {
public:
    // The variants' BANDWIDTH values (bits per second), in the playlist's order; not empty.
    explicit HlsVariantChooser(std::vector<std::uint64_t> bandwidths);

    // The index of the variant the next segment comes from.
    std::size_t Current() const { return m_current; }

    // A segment of any variant came in: its size and how long its download took. Returns the
    // variant for the next segment.
    std::size_t SegmentDone(std::uint64_t bytes, std::chrono::microseconds took);

    // The throughput the choice rests on, in bits per second (0 before any segment).
    std::uint64_t MeasuredBitsPerSecond() const;

    // How many of the latest segments the throughput is measured over.
    static constexpr std::size_t kWindow = 3;

private:
    struct Sample {
        std::uint64_t bytes;
        std::chrono::microseconds took;
    };
    std::vector<std::uint64_t> m_bandwidths;
    std::vector<std::size_t> m_byBandwidth;  // indexes, lowest bandwidth first
    std::size_t m_current = 0;
    std::deque<Sample> m_samples;
};
