// A buffer inside the process that owns a window: common-control messages that carry
// pointers (TB_GETBUTTON, TB_GETITEMRECT) are not marshalled between processes.
#pragma once

#include <windows.h>

#include <cstddef>

class RemoteMemory {
public:
    RemoteMemory(HWND window, size_t size);
    ~RemoteMemory();
    RemoteMemory(const RemoteMemory&) = delete;
    RemoteMemory& operator=(const RemoteMemory&) = delete;

    LPARAM Param() const { return reinterpret_cast<LPARAM>(address_); }
    void Write(const void* data, size_t size) const;
    void Read(void* data, size_t size) const;

private:
    HANDLE process_ = nullptr;
    void* address_ = nullptr;
    size_t size_ = 0;
};
