// What a long run watches in its own process: kernel handles, GDI objects, USER objects,
// threads, private bytes and the working set.
//
// Wine answers GetGuiResources, GetProcessHandleCount and the private bytes of
// GetProcessMemoryInfo with 0 even for the calling process, so each count falls back to
// what the process can see for itself when the platform gives 0:
// - handles: the process's entries in the system's handle list (NtQuerySystemInformation);
// - GDI objects: the used entries of the process's GDI handle table, found by the entries
//   of brushes made for the purpose (Wine keeps one 24-byte entry per handle index);
// - USER objects: the windows of the process (top-level, their descendants, message-only);
// - private bytes: committed private pages, summed over VirtualQuery.
// The Linux side of a Wine process (its threads include GStreamer's, which no Windows thread
// list shows) can only be read from outside: /proc/self of a file opened under Wine is the
// wineserver's.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct ProcessSample {
    long handles = 0;
    long gdiObjects = 0;
    long userObjects = 0;
    long threads = 0;  // Windows threads of the process
    double privateMiB = 0;
    double workingSetMiB = 0;
};

// Which fallback each count uses, for the report ("GetGuiResources", "GDI table", ...).
struct CounterSources {
    std::string handles, gdiObjects, userObjects, privateBytes;
};

ProcessSample SampleProcess();

// The handle values the process holds, from the system's handle list (empty if unavailable).
std::vector<HANDLE> OurHandles();
CounterSources CountersInUse();

// Least-squares slope of ys over 0, 1, 2, ... (per step); 0 for fewer than two values.
double Slope(const std::vector<double>& ys);
