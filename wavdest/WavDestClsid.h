// The class id of the WAV writer, for its DLL and its tests (the player names the same class
// CLSID_Z907_WAVDest, graph/ComFactory.h).
#pragma once

#include <windows.h>

// {1BFB34C5-5BE3-4153-800C-395FF8F6E3D4}
inline constexpr CLSID CLSID_WavDest = {
    0x1BFB34C5, 0x5BE3, 0x4153, {0x80, 0x0C, 0x39, 0x5F, 0xF8, 0xF6, 0xE3, 0xD4}};

// The DLL that serves it; the player loads it from its own folder when the class is not
// registered.
inline constexpr wchar_t kWavDestDll[] = L"wavdest.dll";
