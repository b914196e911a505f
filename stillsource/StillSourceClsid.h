// The class id of the still-picture source, for the player that creates it and its tests.
#pragma once

#include <windows.h>

// {AB67BE1B-AD1E-4C84-AFB0-249EED65DF89}
inline constexpr CLSID CLSID_StillSource = {
    0xab67be1b, 0xad1e, 0x4c84, {0xaf, 0xb0, 0x24, 0x9e, 0xed, 0x65, 0xdf, 0x89}};

// The DLL that serves it; the player loads it from its own folder when the class is not
// registered.
inline constexpr wchar_t kStillSourceDll[] = L"stillsource.dll";
