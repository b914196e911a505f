/*
 * Sorts the process's threads and handles into labelled counts and prints which of them grew
 * between two such counts. Labels come from ntdll's query functions, asked about one thread or
 * handle at a time. In the counts by module and by type, an item that cannot be identified goes
 * under a label in brackets instead of being dropped. The handle list is taken before the queries
 * start, so a handle closed meanwhile may end up there too.
 */
#include "tests/win/harden/ProcessInventory.h"

#include <windows.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "tests/win/harden/ProcessCounters.h"

namespace {

using QueryThreadFn = LONG(WINAPI*)(HANDLE, ULONG, void*, ULONG, ULONG*);
using QueryObjectFn = LONG(WINAPI*)(HANDLE, ULONG, void*, ULONG, ULONG*);
constexpr ULONG kThreadStartAddress = 9;  // ThreadQuerySetWin32StartAddress
constexpr ULONG kObjectNameInformation = 1;
constexpr ULONG kObjectTypeInformation = 2;

// Nothing checks that Fn matches the function named, so the caller must pass the right type. The
// result is null if ntdll does not export the name.
template <class Fn>
Fn NtFunction(const char* name) {
    return reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), name)));
}

std::string ModuleOf(const void* address) {
    HMODULE module = nullptr;
    // The lookup by address takes no reference on the module, so there is nothing to release and
    // counting does not keep a DLL loaded.
    if (!GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<const char*>(address), &module))
        return "(no module)";
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
    // A result equal to the buffer size means the path was cut short, and its last part could not
    // be relied on as the name.
    if (n == 0 || n >= MAX_PATH)
        return "(unnamed module)";
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/')
            name = p + 1;
    return name;
}

// OBJECT_NAME_INFORMATION and OBJECT_TYPE_INFORMATION both open with a UNICODE_STRING.
std::string QueriedName(HANDLE handle, QueryObjectFn query, ULONG what) {
    // The string's Buffer pointer leads back into this array, so the text is copied out before
    // returning. An answer too long for the array makes the query fail and yields an empty name.
    alignas(8) BYTE buffer[2048];
    if (!query || query(handle, what, buffer, sizeof buffer, nullptr) < 0)
        return "";
    UNICODE_STRING name;
    std::memcpy(&name, buffer, sizeof name);
    std::string narrow;
    // Length counts bytes and the text need not end in a null: "Key" has length 6, giving 3
    // characters. An object without a name can have a null Buffer.
    for (USHORT i = 0; name.Buffer && i < name.Length / sizeof(WCHAR); ++i)
        narrow += static_cast<char>(name.Buffer[i] < 128 ? name.Buffer[i] : '?');
    return narrow;
}

std::string TypeOf(HANDLE handle, QueryObjectFn query) {
    const std::string type = QueriedName(handle, query, kObjectTypeInformation);
    return type.empty() ? "(unknown type)" : type;
}

}  // namespace

Inventory ThreadsByModule() {
    Inventory threads;
    const auto query = NtFunction<QueryThreadFn>("NtQueryInformationThread");
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE || !query)
        return threads;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != GetCurrentProcessId())
            continue;
        // The thread may have ended since the snapshot; the open then fails and it is counted as
        // start unknown.
        HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID);
        void* start = nullptr;
        if (thread && query(thread, kThreadStartAddress, &start, sizeof start, nullptr) >= 0)
            ++threads[ModuleOf(start)];
        else
            ++threads["(start unknown)"];
        if (thread)
            CloseHandle(thread);
    }
    CloseHandle(snapshot);
    return threads;
}

Inventory HandlesByType() {
    Inventory handles;
    const auto query = NtFunction<QueryObjectFn>("NtQueryObject");
    for (HANDLE handle : OurHandles())
        ++handles[TypeOf(handle, query)];
    return handles;
}

Inventory KeysByName() {
    Inventory keys;
    const auto query = NtFunction<QueryObjectFn>("NtQueryObject");
    for (HANDLE handle : OurHandles())
        if (TypeOf(handle, query) == "Key") {
            // Names are asked for only after the type is known to be a key, because a name query
            // on some file handles, such as a synchronous pipe in use, can block.
            const std::string name = QueriedName(handle, query, kObjectNameInformation);
            ++keys[name.empty() ? "(no name)" : name];
        }
    return keys;
}

// Walks the keys of after, so one that shrank or vanished is not listed, and one missing from
// before counts from 0. Going from 3 to 15 over 6 cycles prints +12 (2.00 a cycle).
std::string Growth(const Inventory& before, const Inventory& after, int cycles) {
    std::string text;
    for (const auto& [key, count] : after) {
        const auto found = before.find(key);
        const long grew = count - (found == before.end() ? 0 : found->second);
        if (grew <= 0)
            continue;
        char line[200];
        std::snprintf(line, sizeof line, "    %-28s +%ld (%.2f a cycle)\n", key.c_str(), grew,
                      cycles > 0 ? static_cast<double>(grew) / cycles : 0.0);
        text += line;
    }
    return text.empty() ? "    none\n" : text;
}
