// Creating the filters that ship with the player. They are COM classes of DLLs of ours: a
// registered class is created the ordinary way; when it is not registered (an installation
// that never ran regsvr32, a portable copy), the DLL is loaded from the player's own folder,
// never from the current folder or the search path, and asked through its class factory.
#pragma once

#include <windows.h>

// S_OK with *ppv set; otherwise the creation's or the load's failure, with *ppv null.
// Diagnostics name the DLL when it is loaded from the player's folder and that fails.
HRESULT CreateOwnFilter(REFCLSID rclsid, const wchar_t* pszDllName, REFIID riid, void** ppv);
