/*
 * Opens the process that owns a window, reserves one read-write buffer there and copies bytes
 * between it and local memory. Each copy starts at the buffer's beginning, so a Write replaces
 * what an earlier one left there.
 */
#include "winprobe/RemoteMemory.h"

#include "winprobe/Args.h"

RemoteMemory::RemoteMemory(HWND window, size_t size) : size_(size) {
    DWORD pid = 0;
    CheckWin32(GetWindowThreadProcessId(window, &pid) != 0, "GetWindowThreadProcessId");
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    CheckWin32(process_ != nullptr, "OpenProcess");
    address_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    // A constructor that throws gets no destructor call, so the process handle is closed here.
    // CloseHandle may change the last error, which is therefore saved and put back.
    if (!address_) {
        DWORD error = GetLastError();
        CloseHandle(process_);
        SetLastError(error);
        CheckWin32(false, "VirtualAllocEx");
    }
}

RemoteMemory::~RemoteMemory() {
    // Nothing to report to from here: a leak in a target that the test ends anyway.
    VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    CloseHandle(process_);
}

void RemoteMemory::Write(const void* data, size_t size) const {
    SIZE_T written = 0;
    // A size above the buffer's stops before any copy; a partial copy also counts as failure.
    CheckWin32(size <= size_ && WriteProcessMemory(process_, address_, data, size, &written) &&
                   written == size,
               "WriteProcessMemory");
}

void RemoteMemory::Read(void* data, size_t size) const {
    SIZE_T read = 0;
    CheckWin32(
        size <= size_ && ReadProcessMemory(process_, address_, data, size, &read) && read == size,
        "ReadProcessMemory");
}
