// Diagnostics and graph utilities shared by every subsystem.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <string>

// Formats printf-style into a 1024-character buffer (cut at 1023) and sends it to the
// debugger output. HRESULTs are passed to %x as they are: both are 32 bits on Windows.
void DebugMsg(const char* format, ...);

// A wide text (a path, a URL) as UTF-8, for a %s of a diagnostic: every character kept, where
// the ANSI code page would turn those it lacks into '?'. A lone surrogate becomes U+FFFD.
std::string Utf8(const wchar_t* pszText);

// Enters the graph into the running object table as "FilterGraph %08x pid %08x".
HRESULT RegisterGraphInRot(IUnknown* pUnkGraph, DWORD* pdwRegister);
void RevokeGraphFromRot(DWORD dwRegister);

// How the two above reach the running object table: GetRunningObjectTable, unless a test
// puts a table of its own in (returns the previous function).
using GetRotFn = HRESULT(STDAPICALLTYPE*)(DWORD reserved, IRunningObjectTable** ppROT);
GetRotFn SetGetRotFn(GetRotFn fn);

// Connects free output pins of pUpFilter to free input pins of pDownFilter, spending at most
// nMaxAttempts Connect calls. S_OK when a connection was made, else E_FAIL or the failure of
// a pin enumeration or direction query.
HRESULT ConnectFilterPins(IGraphBuilder* pGB, IBaseFilter* pUpFilter, IBaseFilter* pDownFilter,
                          int nMaxAttempts);
