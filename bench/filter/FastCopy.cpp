#include "bench/filter/FastCopy.h"

#include <cpuid.h>

#include <cstring>

// Out of line, so that the compiler cannot shape either copy to the call site: both are
// called as MirrorRows is, through a call into another unit.
void RuntimeCopy(unsigned char* to, const unsigned char* from, size_t bytes) {
    std::memcpy(to, from, bytes);
}

void StringMove(unsigned char* to, const unsigned char* from, size_t bytes) {
    asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(bytes) : : "memory");
}

namespace {

// Intel's leaf 4 and AMD's leaf 0x8000001D describe one cache per subleaf in the same
// layout, until a subleaf of type 0.
size_t LargestCacheOfLeaf(unsigned leaf) {
    size_t largest = 0;
    for (unsigned sub = 0; sub < 16; ++sub) {
        unsigned a, b, c, d;
        __cpuid_count(leaf, sub, a, b, c, d);
        if ((a & 0x1f) == 0)
            break;
        const size_t ways = ((b >> 22) & 0x3ff) + 1;
        const size_t partitions = ((b >> 12) & 0x3ff) + 1;
        const size_t line = (b & 0xfff) + 1;
        const size_t sets = static_cast<size_t>(c) + 1;
        const size_t bytes = ways * partitions * line * sets;
        if (bytes > largest)
            largest = bytes;
    }
    return largest;
}

}  // namespace

size_t LastLevelCacheBytes() {
    unsigned a, b, c, d;
    if (__get_cpuid(0, &a, &b, &c, &d) && a >= 4) {
        const size_t intel = LargestCacheOfLeaf(4);
        if (intel)
            return intel;
    }
    // AMD: the extended leaf, when the processor has the topology extensions (ecx bit 22).
    if (__get_cpuid(0x80000000, &a, &b, &c, &d) && a >= 0x8000001D &&
        __get_cpuid(0x80000001, &a, &b, &c, &d) && (c & (1u << 22)))
        return LargestCacheOfLeaf(0x8000001D);
    return 0;
}
