// The in-process COM server half of a filter DLL: class factories over a table of the classes
// the DLL serves, their registration under HKEY_CLASSES_ROOT\CLSID, and the unload rule.
//
// A DLL built with marvolet_com_server lists its classes once; the kit's exports
// (kit/ComServerExports.cpp, which that rule adds) serve them:
//
//   const KitServerClass g_kitServerClasses[] = {{&CLSID_Mine, L"My Filter", &CMine::Create}};
//   const size_t g_kitServerClassCount = ARRAYSIZE(g_kitServerClasses);
//
// Any thread may call these. Counts are process-wide for the DLL (each DLL links its own kit).
#pragma once

#include <windows.h>
#include <unknwn.h>

class CUnknown;

// Makes a new object; reports a construction failure only through *phr (set to S_OK by the
// caller). Returns nullptr when out of memory. The object comes with no reference.
using KitCreateFn = CUnknown* (*)(IUnknown* pUnkOuter, HRESULT* phr);

struct KitServerClass {
    const CLSID* clsid;
    const wchar_t* name;  // the class key's default value, e.g. the filter's friendly name
    KitCreateFn create;
};

// The classes of the DLL being built, defined by it.
extern const KitServerClass g_kitServerClasses[];
extern const size_t g_kitServerClassCount;

// DllGetClassObject: a factory for rclsid, CLASS_E_CLASSNOTAVAILABLE for a class not listed.
HRESULT KitGetClassObject(const KitServerClass* classes, size_t count, REFCLSID rclsid, REFIID riid,
                          void** ppv);

// DllCanUnloadNow: S_OK once no kit object (factories included) and no server lock remains.
HRESULT KitCanUnloadNow();

// DllRegisterServer: CLSID\{clsid} with the name, and InprocServer32 naming this module's
// full path with ThreadingModel "Both". DllUnregisterServer removes exactly those keys; a
// class that was not registered counts as removed.
HRESULT KitRegisterServer(HMODULE hModule, const KitServerClass* classes, size_t count);
HRESULT KitUnregisterServer(const KitServerClass* classes, size_t count);
