// Counts the program's own heap allocations (every form of operator new), so that a benchmark
// can tell how many a stretch of streaming cost. Allocations made inside the platform's DLLs
// go through their own heaps and are not seen: what is counted is the code linked into this
// program, which is our filter and kit.
#pragma once

#include <cstdint>

// In the whole program, and on the calling thread alone (a streaming thread's count is what
// its samples cost; other threads allocate for other reasons, such as a graph manager
// enumerating pins).
uint64_t AllocationsSoFar();
uint64_t AllocationsOnThisThread();
