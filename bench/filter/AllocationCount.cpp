/*
 * Replaces the program's global operator new and delete: the forms of new defined here go through
 * Allocate, which raises a program-wide and a per-thread counter and then calls malloc. Frees
 * leave both counters alone, so a stretch's cost is the difference between two readings.
 */
#include "bench/filter/AllocationCount.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Relaxed order is enough, since the count guards no other data.
std::atomic<uint64_t> g_allocations{0};
thread_local uint64_t t_allocations = 0;

void* Allocate(std::size_t size) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    ++t_allocations;
    // malloc(0) may return null, which the throwing forms would report as bad_alloc, so a zero
    // size asks for one byte.
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

uint64_t AllocationsSoFar() { return g_allocations.load(std::memory_order_relaxed); }

uint64_t AllocationsOnThisThread() { return t_allocations; }

// The replaced forms keep the standard's contracts: the throwing ones throw bad_alloc, the
// nothrow ones return null; every delete form frees what malloc gave.
void* operator new(std::size_t size) {
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) {
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }

// free ignores null, as delete must.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
