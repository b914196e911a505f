// Counts task-memory allocations (CoTaskMemAlloc and CoTaskMemRealloc, which media types and
// pin names go through) made on the calling thread, through a COM malloc spy. Unlike the
// operator new count, this sees the platform's DLLs too, so a benchmark reads it as a
// difference: the same stream with our filter and without it.
#pragma once

#include <windows.h>

#include <cstdint>

// Registers the spy for the process, after CoInitializeEx; again only after a Remove.
HRESULT InstallTaskAllocationCounter();
void RemoveTaskAllocationCounter();

uint64_t TaskAllocationsOnThisThread();
