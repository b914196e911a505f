// What a read far beyond the bytes of a stream without a length gets, at once, in place of a
// wait for the stream to get there (for ever, on a live one). The platform's splitter was
// given a length far beyond any stream's and looks near that end before it plays: its type
// finders for tags that files carry at their end (ID3v1, APE), which zeros are not; and,
// for Ogg, the stream's last page, which gives the duration at which playback stops. An Ogg
// stream has no last page yet, so there it finds empty pages of its first logical stream
// (the serial number of the stream's first page) whose granule position puts the end some
// years away. No platform types: tested and fuzzed on the host.
#pragma once

#include <cstddef>
#include <cstdint>

// The granule position of those pages: years of sound at any rate from 8 to 192 kHz, and
// still a time that fits GStreamer's nanoseconds.
constexpr std::uint64_t kFarGranule = std::uint64_t{1} << 43;
// Their size: a header and an empty segment table.
constexpr std::size_t kFarPageSize = 27;

// Fills out with the bytes at [offset, offset + size) beyond a stream whose first bytes are
// head: a run of the far pages, each at an offset that is a multiple of kFarPageSize, when
// head is an Ogg stream's first page; zeros otherwise.
void FillFarBeyond(const std::uint8_t* head, std::size_t headSize, std::uint64_t offset,
                   std::uint8_t* out, std::size_t size);
