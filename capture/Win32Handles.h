// Move-only holders for file, GDI and image list handles (the still capture code, the
// toolbar). A failed release is reported on the debugger output like any other failed
// window-system call.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <utility>

#include "app/Auxiliary.h"

// Ties a system handle's lifetime to a C++ object, so that early returns release it too. A traits
// struct supplies the handle type, the value that means "none", the release call and that call's
// name for the diagnostic. Ownership leaves a holder through Release, which empties it;
// destruction and move assignment free through Reset, which skips an empty holder. WindowDc stands
// apart because giving its surface back takes the window as well as the handle.
template <typename Traits>
class UniqueHandle {
public:
    using Handle = typename Traits::Handle;

    UniqueHandle() = default;
    explicit UniqueHandle(Handle handle) : m_handle(handle) {}
    ~UniqueHandle() { Reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : m_handle(other.Release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        // Without this test a self-move would free the handle and leave the holder empty.
        if (this != &other) {
            Reset();
            m_handle = other.Release();
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    bool Valid() const { return m_handle != Traits::Invalid(); }
    Handle Get() const { return m_handle; }
    // Hands the handle over without freeing it; OnInitDialog calls this once the dialog has stored
    // the bitmap.
    Handle Release() { return std::exchange(m_handle, Traits::Invalid()); }
    void Reset() {
        if (Valid() && !Traits::Free(m_handle))
            DebugMsg("ERROR: %s failed (Error %ld)\n", Traits::kFreeCall, GetLastError());
        // Cleared even when the release failed, so the destructor does not try the same handle
        // again.
        m_handle = Traits::Invalid();
    }

private:
    Handle m_handle = Traits::Invalid();
};

struct FileHandleTraits {
    using Handle = HANDLE;
    // CreateFileW reports failure with this value, not null, so a null HANDLE would count as valid
    // here.
    static Handle Invalid() { return INVALID_HANDLE_VALUE; }
    static bool Free(Handle h) { return CloseHandle(h) != FALSE; }
    static constexpr const char* kFreeCall = "CloseHandle()";
};

struct BitmapHandleTraits {
    using Handle = HBITMAP;
    static Handle Invalid() { return nullptr; }
    // DeleteObject fails on a bitmap still selected into a device context, so deselect it first.
    static bool Free(Handle h) { return DeleteObject(h) != FALSE; }
    static constexpr const char* kFreeCall = "DeleteObject()";
};

struct MemoryDcTraits {
    using Handle = HDC;
    static Handle Invalid() { return nullptr; }
    static bool Free(Handle h) { return DeleteDC(h) != FALSE; }
    static constexpr const char* kFreeCall = "DeleteDC()";
};

struct FontHandleTraits {
    using Handle = HFONT;
    static Handle Invalid() { return nullptr; }
    static bool Free(Handle h) { return DeleteObject(h) != FALSE; }
    static constexpr const char* kFreeCall = "DeleteObject()";
};

struct ImageListTraits {
    using Handle = HIMAGELIST;
    static Handle Invalid() { return nullptr; }
    static bool Free(Handle h) { return ImageList_Destroy(h) != FALSE; }
    static constexpr const char* kFreeCall = "ImageList_Destroy()";
};

using FileHandle = UniqueHandle<FileHandleTraits>;
using BitmapHandle = UniqueHandle<BitmapHandleTraits>;
using MemoryDc = UniqueHandle<MemoryDcTraits>;
using FontHandle = UniqueHandle<FontHandleTraits>;
using ImageListHandle = UniqueHandle<ImageListTraits>;

// A window's drawing surface from GetDC, given back with ReleaseDC.
class WindowDc {
public:
    explicit WindowDc(HWND hWnd) : m_hWnd(hWnd), m_hDC(GetDC(hWnd)) {
        if (!m_hDC)
            DebugMsg("ERROR: GetDC() failed (Error %ld)\n", GetLastError());
    }
    ~WindowDc() {
        // ReleaseDC must run on the thread that called GetDC, so keep this object on one thread.
        if (m_hDC && !ReleaseDC(m_hWnd, m_hDC))
            DebugMsg("ERROR: ReleaseDC() failed (Error %ld)\n", GetLastError());
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;

    HDC Get() const { return m_hDC; }

private:
    HWND m_hWnd;
    HDC m_hDC;
};
