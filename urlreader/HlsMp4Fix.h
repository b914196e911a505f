// The few bytes of an fMP4 presentation that change when its segments are read as one
// fragmented MP4 file by the platform's splitter: it takes the movie's duration from the
// initialization section's mvhd (which packagers leave at 0) or else from the first segment
// index (sidx) it meets, which covers one segment only, and stops playback there. So the
// stream gives the mvhd the playlist's duration, and each segment's top-level sidx boxes
// become free boxes of the same size, which readers skip. No byte moves.
// No platform types: tested on the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "urlreader/HlsPlaylist.h"

struct HlsBytePatch {
    std::uint64_t offset = 0;  // within the piece
    std::vector<std::uint8_t> bytes;
};

// How many of a piece's first bytes the patches are found in.
constexpr std::size_t kHlsMp4HeadBytes = 4096;

// A live presentation's duration: an mvhd patched with it says "unknown" (all ones), which the
// splitter takes as a duration it plays for; left at 0 it stops after the first fragment.
constexpr HlsTicks kHlsLiveDuration = -1;

// The patches for an initialization section (its mvhd's duration, when 0, set to duration)
// or a media segment (its sidx boxes before the first moof), from the piece's first bytes.
std::vector<HlsBytePatch> HlsMp4Patches(const std::uint8_t* head, std::size_t size, bool init,
                                        HlsTicks duration);

// Applies the patches to data, the piece's bytes from offset at.
void HlsApplyPatches(const std::vector<HlsBytePatch>& patches, std::uint64_t at, std::uint8_t* data,
                     std::size_t size);
