// The two fastest ways this machine has to copy a block of bytes, against which the row
// mirroring is measured: the runtime's memcpy and the processor's string move (rep movsb,
// which recent x86 processors run as a block copy). Neither is the fastest everywhere, so a
// benchmark measures both and keeps the better.
#pragma once

#include <cstddef>

void RuntimeCopy(unsigned char* to, const unsigned char* from, size_t bytes);
void StringMove(unsigned char* to, const unsigned char* from, size_t bytes);

// Bytes of the largest cache the processor reports (cpuid's cache descriptions), or 0 when
// it reports none.
size_t LastLevelCacheBytes();
