#include "urlreader/HlsVariantChooser.h"

#include <algorithm>
#include <numeric>

HlsVariantChooser::HlsVariantChooser(std::vector<std::uint64_t> bandwidths)
    : m_bandwidths(std::move(bandwidths)), m_byBandwidth(m_bandwidths.size()) {
    // Far above any link, so that 1.5 times one cannot overflow.
    for (std::uint64_t& bandwidth : m_bandwidths)
        bandwidth = std::min<std::uint64_t>(bandwidth, 1ull << 62);
    std::iota(m_byBandwidth.begin(), m_byBandwidth.end(), std::size_t{0});
    // Stable: of variants with the same bandwidth, the first in the playlist is preferred.
    std::stable_sort(
        m_byBandwidth.begin(), m_byBandwidth.end(),
        [this](std::size_t a, std::size_t b) { return m_bandwidths[a] < m_bandwidths[b]; });
    // The middle one, the lower of two middles: a guess that is neither starved nor wasteful.
    if (!m_byBandwidth.empty())
        m_current = m_byBandwidth[(m_byBandwidth.size() - 1) / 2];
}

std::uint64_t HlsVariantChooser::MeasuredBitsPerSecond() const {
    std::uint64_t bytes = 0;
    std::chrono::microseconds took{0};
    for (const Sample& sample : m_samples) {
        bytes += sample.bytes;
        took += sample.took;
    }
    if (bytes == 0)
        return 0;
    // A download too quick to time counts as a microsecond.
    const auto micros = static_cast<std::uint64_t>(std::max<std::int64_t>(took.count(), 1));
    const long double bits = static_cast<long double>(bytes) * 8 * 1000000 / micros;
    return bits >= static_cast<long double>(UINT64_MAX) ? UINT64_MAX
                                                        : static_cast<std::uint64_t>(bits);
}

std::size_t HlsVariantChooser::SegmentDone(std::uint64_t bytes, std::chrono::microseconds took) {
    m_samples.push_back(Sample{bytes, std::max(took, std::chrono::microseconds{0})});
    if (m_samples.size() > kWindow)
        m_samples.pop_front();
    const std::uint64_t measured = MeasuredBitsPerSecond();
    if (m_byBandwidth.empty())
        return 0;
    // The lowest variant when none fits: playing slowly beats stalling.
    std::size_t choice = m_byBandwidth.front();
    for (const std::size_t index : m_byBandwidth) {
        // measured >= 1.5 * bandwidth, in integers (bandwidths are at most 10^12).
        const std::uint64_t bandwidth = m_bandwidths[index];
        if (measured >= bandwidth + (bandwidth + 1) / 2)
            choice = index;
    }
    m_current = choice;
    return m_current;
}
