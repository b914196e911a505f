// Move-only holders for the handles these tests create; freeing is checked too.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

#include <gtest/gtest.h>

// The freeing function is a template argument, so the deleter has no state and a holder is no
// bigger than its handle. unique_ptr skips the call for a null handle.
template <auto Free>
struct FreeWith {
    template <typename Handle>
    void operator()(Handle handle) const {
        EXPECT_TRUE(Free(handle));
    }
};

// Windows handles are pointer types, and unique_ptr wants the type pointed to.
template <typename Handle, auto Free>
using Holder = std::unique_ptr<std::remove_pointer_t<Handle>, FreeWith<Free>>;

using ModuleHolder = Holder<HMODULE, FreeLibrary>;
using WindowHolder = Holder<HWND, DestroyWindow>;
using MenuHolder = Holder<HMENU, DestroyMenu>;
using IconHolder = Holder<HICON, DestroyIcon>;
using BitmapHolder = Holder<HBITMAP, DeleteObject>;
using DcHolder = Holder<HDC, DeleteDC>;
