/*
 * Measures what the calling process holds at one moment and fits a trend to a series of figures.
 * SampleProcess puts its question to the system call first and takes 0 as no answer; it then
 * counts for itself, from the system's handle list, the GDI handle table, the window tree or a
 * walk over the address space. CountersInUse makes the same tests again, so that a report can name
 * the source behind each figure. The GDI table is looked for once and its place remembered, while
 * the other counts start afresh at each call.
 */
#include "tests/win/harden/ProcessCounters.h"

#include <psapi.h>
#include <tlhelp32.h>

#include <cstring>

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// --- handles -------------------------------------------------------------------------------

// NtQuerySystemInformation(SystemHandleInformation): every handle of the system, each with the
// process that holds it.
constexpr ULONG kSystemHandleInformation = 16;
// The cast makes the code negative, as failure statuses are, so it compares equal to the signed
// result of the query.
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);

// The system's buffer is read straight through this struct, so the order and size of its fields
// are fixed. In a 64-bit build an entry takes 24 bytes: 4 + 1 + 1 + 2, the 8-byte pointer, then 4
// and 4 of padding.
struct SystemHandleEntry {
    ULONG ownerPid;
    BYTE objectType;
    BYTE flags;
    USHORT value;
    void* object;
    ACCESS_MASK access;
};

// The single element stands for count entries that follow each other in the buffer. In a 64-bit
// build the pointer inside the entry aligns the array to offset 8, not 4.
struct SystemHandles {
    ULONG count;
    SystemHandleEntry entries[1];
};

using QuerySystemInformationFn = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);

}  // namespace

std::vector<HANDLE> OurHandles() {
    std::vector<HANDLE> ours;
    const auto query = reinterpret_cast<QuerySystemInformationFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (!query)
        return ours;
    std::vector<BYTE> buffer(1 << 20);
    LONG status;
    // The list covers the whole system and can grow between two calls, so the buffer doubles from
    // 1 MiB until one call fits instead of relying on a size reported earlier.
    while ((status = query(kSystemHandleInformation, buffer.data(),
                           static_cast<ULONG>(buffer.size()), nullptr)) == kInfoLengthMismatch)
        buffer.resize(buffer.size() * 2);
    if (status < 0)
        return ours;
    const auto* handles = reinterpret_cast<const SystemHandles*>(buffer.data());
    for (ULONG i = 0; i < handles->count; ++i)
        if (handles->entries[i].ownerPid == GetCurrentProcessId())
            ours.push_back(
                reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(handles->entries[i].value)));
    return ours;
}

namespace {

// --- GDI objects ---------------------------------------------------------------------------

// An entry of Wine's GDI handle table: 24 bytes, the entry of handle h at index LOWORD(h), with
// h's upper word at 12 and the object's type at 14, 0 while the entry is free (a free entry's
// first bytes link it to the next free one).
constexpr size_t kGdiEntrySize = 24;
constexpr size_t kGdiUniqueOffset = 12;
constexpr size_t kGdiTypeOffset = 14;
constexpr size_t kGdiMaxEntries = 0x10000;

struct GdiTable {
    const BYTE* base = nullptr;
    size_t entries = 0;
};

bool EntryInUse(const BYTE* entry) { return entry[kGdiTypeOffset] != 0; }

// Tells whether the table has a live entry for exactly this handle. For handle 0x00030045 the
// index is 0x45, or 69, so the entry starts at byte 69 * 24 = 1656 and the word at 1668 must be 3.
// Comparing the upper word matters because an index is used again for later handles.
bool EntryHolds(const GdiTable& table, HGDIOBJ handle) {
    const size_t index = LOWORD(reinterpret_cast<ULONG_PTR>(handle));
    // A candidate region may be much smaller than a full table; without this test the read would
    // run past its end.
    if (index >= table.entries)
        return false;
    const BYTE* entry = table.base + index * kGdiEntrySize;
    USHORT unique = 0;
    std::memcpy(&unique, entry + kGdiUniqueOffset, sizeof unique);
    return unique == HIWORD(reinterpret_cast<ULONG_PTR>(handle)) && EntryInUse(entry);
}

// State is tested first because Protect has no meaning for free or reserved memory. Guard pages
// are refused since reading one raises an exception.
bool Readable(const MEMORY_BASIC_INFORMATION& mbi) {
    const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY;
    return mbi.State == MEM_COMMIT && (mbi.Protect & readable) && !(mbi.Protect & PAGE_GUARD);
}

// The table starts a region of its own: a region whose start holds the entries of three
// fresh brushes, and no longer holds them once they are deleted (other memory may hold
// copies of the same words).
GdiTable FindGdiTable() {
    HBRUSH probes[3];
    for (int i = 0; i < 3; ++i)
        probes[i] = CreateSolidBrush(RGB(i, 1, 2));
    // Which region is the real table shows only once the brushes are gone, so the walk keeps each
    // match instead of stopping at the first.
    std::vector<GdiTable> candidates;
    MEMORY_BASIC_INFORMATION mbi;
    const BYTE* at = nullptr;
    while (VirtualQuery(at, &mbi, sizeof mbi) == sizeof mbi) {
        const auto* base = static_cast<const BYTE*>(mbi.BaseAddress);
        if (Readable(mbi)) {
            GdiTable candidate{base, mbi.RegionSize / kGdiEntrySize};
            // An index is the low word of a handle, so entries past 65536 could not be reached by
            // one; the cap also keeps CountGdiTable from reading on into the rest of a larger
            // region.
            if (candidate.entries > kGdiMaxEntries)
                candidate.entries = kGdiMaxEntries;
            bool all = true;
            // A brush that could not be made fails the match everywhere, and the search then ends
            // with an empty table.
            for (HBRUSH probe : probes)
                all = all && probe && EntryHolds(candidate, probe);
            if (all)
                candidates.push_back(candidate);
        }
        const BYTE* next = base + mbi.RegionSize;
        // Stops the walk if the next address wraps round or does not advance, which would
        // otherwise loop for ever.
        if (next <= at)
            break;
        at = next;
    }
    // The deletion has to come between the two passes: the second one looks for the region where
    // these entries have just been cleared.
    for (HBRUSH probe : probes)
        if (probe)
            DeleteObject(probe);
    for (const GdiTable& candidate : candidates) {
        bool cleared = true;
        for (HBRUSH probe : probes)
            cleared = cleared && !EntryHolds(candidate, probe);
        if (cleared)
            return candidate;
    }
    // A null base with 0 entries makes CountGdiTable return 0 and CountersInUse report that no
    // table was found.
    return GdiTable{};
}

// The search runs at the first call only, and a failed search is remembered as well. Its brushes
// are deleted before the first count is taken, so they do not show up in it.
const GdiTable& TheGdiTable() {
    static const GdiTable table = FindGdiTable();
    return table;
}

long CountGdiTable() {
    const GdiTable& table = TheGdiTable();
    long count = 0;
    for (size_t i = 0; i < table.entries; ++i)
        if (EntryInUse(table.base + i * kGdiEntrySize))
            ++count;
    return count;
}

// --- USER objects --------------------------------------------------------------------------

BOOL CALLBACK CountOne(HWND, LPARAM counter) {
    ++*reinterpret_cast<long*>(counter);
    return TRUE;
}

// Starts at 1 for the window itself. EnumChildWindows goes down through grandchildren by itself,
// so no recursion is needed here.
long WindowAndDescendants(HWND hWnd) {
    long count = 1;
    EnumChildWindows(hWnd, &CountOne, reinterpret_cast<LPARAM>(&count));
    return count;
}

bool Ours(HWND hWnd) {
    // Stays 0 if the window has been destroyed since it was listed, and such a window is then not
    // counted.
    DWORD pid = 0;
    GetWindowThreadProcessId(hWnd, &pid);
    return pid == GetCurrentProcessId();
}

BOOL CALLBACK CountOurs(HWND hWnd, LPARAM counter) {
    if (Ours(hWnd))
        *reinterpret_cast<long*>(counter) += WindowAndDescendants(hWnd);
    return TRUE;
}

long CountWindows() {
    long count = 0;
    EnumWindows(&CountOurs, reinterpret_cast<LPARAM>(&count));
    // EnumWindows does not list message-only windows, so they are walked separately, each one
    // found being the point from which the next search starts.
    for (HWND hWnd = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); hWnd;
         hWnd = FindWindowExW(HWND_MESSAGE, hWnd, nullptr, nullptr))
        if (Ours(hWnd))
            count += WindowAndDescendants(hWnd);
    return count;
}

// --- threads and memory --------------------------------------------------------------------

long CountThreads() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    // A failed snapshot gives -1, which cannot be mistaken for a count, as a running process has
    // at least one thread.
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    long count = 0;
    THREADENTRY32 entry{};
    // Thread32First fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    // A thread snapshot covers the whole system whatever process id is passed, hence the test of
    // the owner.
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId())
            ++count;
    CloseHandle(snapshot);
    return count;
}

double CommittedPrivateBytes() {
    double total = 0;
    MEMORY_BASIC_INFORMATION mbi;
    const BYTE* at = nullptr;
    while (VirtualQuery(at, &mbi, sizeof mbi) == sizeof mbi) {
        // Mapped files and module images have other types and are left out, as is address space
        // that is only reserved.
        if (mbi.State == MEM_COMMIT && mbi.Type == MEM_PRIVATE)
            total += static_cast<double>(mbi.RegionSize);
        const BYTE* next = static_cast<const BYTE*>(mbi.BaseAddress) + mbi.RegionSize;
        if (next <= at)
            break;
        at = next;
    }
    return total;
}

}  // namespace

ProcessSample SampleProcess() {
    ProcessSample s;
    DWORD handles = 0;
    s.handles = GetProcessHandleCount(GetCurrentProcess(), &handles) && handles
                    ? static_cast<long>(handles)
                    : static_cast<long>(OurHandles().size());
    const DWORD gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    s.gdiObjects = gdi ? static_cast<long>(gdi) : CountGdiTable();
    const DWORD user = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    s.userObjects = user ? static_cast<long>(user) : CountWindows();
    s.threads = CountThreads();
    PROCESS_MEMORY_COUNTERS_EX pmc{};
    pmc.cb = sizeof pmc;
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc),
                             sizeof pmc)) {
        s.privateMiB = static_cast<double>(pmc.PrivateUsage) / kMiB;
        s.workingSetMiB = static_cast<double>(pmc.WorkingSetSize) / kMiB;
    }
    // Also reached when the call above failed, since the field starts at 0; the working set has no
    // such second source and then stays 0.
    if (s.privateMiB == 0)
        s.privateMiB = CommittedPrivateBytes() / kMiB;
    return s;
}

// The conditions here mirror those in SampleProcess and must change with them, or the report would
// name the wrong source.
CounterSources CountersInUse() {
    CounterSources c;
    DWORD handles = 0;
    c.handles = GetProcessHandleCount(GetCurrentProcess(), &handles) && handles
                    ? "GetProcessHandleCount"
                    : "the system's handle list";
    c.gdiObjects = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)
                       ? "GetGuiResources"
                       : (TheGdiTable().base ? "GDI handle table" : "none found");
    c.userObjects = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS) ? "GetGuiResources"
                                                                         : "windows of the process";
    PROCESS_MEMORY_COUNTERS_EX pmc{};
    pmc.cb = sizeof pmc;
    c.privateBytes =
        GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc),
                             sizeof pmc) &&
                pmc.PrivateUsage
            ? "GetProcessMemoryInfo"
            : "committed private pages";
    return c;
}

double Slope(const std::vector<double>& ys) {
    const size_t n = ys.size();
    // With one value the divisor below would be 1 * 0 - 0 * 0 = 0; from two values on it is
    // positive.
    if (n < 2)
        return 0;
    double sumX = 0, sumY = 0, sumXY = 0, sumXX = 0;
    for (size_t i = 0; i < n; ++i) {
        const double x = static_cast<double>(i);
        sumX += x;
        sumY += ys[i];
        sumXY += x * ys[i];
        sumXX += x * x;
    }
    const double dn = static_cast<double>(n);
    // For 1, 3, 5 the sums are 3, 9, 13 and 5, which gives (3 * 13 - 3 * 9) / (3 * 5 - 3 * 3) = 12
    // / 6 = 2 per step.
    return (dn * sumXY - sumX * sumY) / (dn * sumXX - sumX * sumX);
}
