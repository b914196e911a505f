// The one function through which graph code creates COM objects. It is CoCreateInstance
// unless a test has redirected it, so failure paths can be driven with fake objects.
#pragma once

#include <windows.h>
#include <objbase.h>

using ComCreateFn = HRESULT (*)(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext,
                                REFIID riid, void** ppv);

HRESULT CreateComObject(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                        void** ppv);

// Replaces the creation function; nullptr restores CoCreateInstance. Returns the previous one.
ComCreateFn SetComCreateFn(ComCreateFn fn);

// System filters created by class id (MinGW's headers declare the interfaces, not these ids).
extern const CLSID CLSID_Z907_SampleGrabber;  // {C1F400A0-3F08-11d3-9F0B-006008039E37}
extern const CLSID CLSID_Z907_FileWriter;     // {8596E5F0-0DA5-11D0-BD21-00A0C911CE86}
extern const CLSID CLSID_Z907_WAVDest;        // {1BFB34C5-5BE3-4153-800C-395FF8F6E3D4}
