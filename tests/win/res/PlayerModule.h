// marvolet.exe loaded as a data file: the tests read its resources without running it.
#pragma once

#include <windows.h>

HMODULE PlayerModule();

// The raw bytes of one resource, or nullptr (with a test failure) when it is missing.
const void* ResourceBytes(LPCSTR name, LPCSTR type, DWORD* size = nullptr);
