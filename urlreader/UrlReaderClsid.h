// The URL reader's class, shared by its DLL and the player that creates it.
#pragma once

#include <windows.h>

// {A47F7039-E9C7-4B32-B532-CD535BF3EED0}
inline constexpr CLSID CLSID_UrlReader = {
    0xa47f7039, 0xe9c7, 0x4b32, {0xb5, 0x32, 0xcd, 0x53, 0x5b, 0xf3, 0xee, 0xd0}};

// The DLL that serves it, beside the player's program.
inline constexpr wchar_t kUrlReaderDll[] = L"urlreader.dll";
