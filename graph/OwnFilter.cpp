#include "graph/OwnFilter.h"

#include <objbase.h>
#include <wrl/client.h>

#include "app/Auxiliary.h"
#include "graph/ComFactory.h"

using Microsoft::WRL::ComPtr;

namespace {

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

// Class ids with no usable registration: nothing registered, or a registration whose DLL is
// gone.
bool IsNotRegistered(HRESULT hr) {
    return hr == REGDB_E_CLASSNOTREG || hr == CO_E_DLLNOTFOUND ||
           hr == HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) ||
           hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}

// Full path of pszDllName beside the running program; false if it does not fit.
bool PathBesideProgram(const wchar_t* pszDllName, wchar_t (&path)[MAX_PATH]) {
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        DebugMsg("ERROR: GetModuleFileName() failed (Error %ld)\n", GetLastError());
        return false;
    }
    wchar_t* slash = nullptr;
    for (wchar_t* p = path; *p; ++p)
        if (*p == L'\\' || *p == L'/')
            slash = p;
    if (!slash)
        return false;
    const size_t folder = static_cast<size_t>(slash + 1 - path);
    if (folder + static_cast<size_t>(lstrlenW(pszDllName)) >= MAX_PATH)
        return false;
    lstrcpyW(slash + 1, pszDllName);
    return true;
}

// The DLL stays loaded for the life of the process: objects it made may be held anywhere,
// and a COM server may not be unloaded under them.
HRESULT CreateFromOwnFolder(REFCLSID rclsid, const wchar_t* pszDllName, REFIID riid, void** ppv) {
    wchar_t path[MAX_PATH];
    if (!PathBesideProgram(pszDllName, path))
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    HMODULE hModule = GetModuleHandleW(path);
    if (!hModule)
        hModule = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!hModule) {
        const DWORD err = GetLastError();
        DebugMsg("ERROR: LoadLibraryEx(%ls) failed (Error %ld)\n", path, err);
        return HRESULT_FROM_WIN32(err);
    }
    const auto getClassObject = reinterpret_cast<GetClassObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(hModule, "DllGetClassObject")));
    if (!getClassObject) {
        const DWORD err = GetLastError();
        DebugMsg("ERROR: GetProcAddress(DllGetClassObject) failed (Error %ld)\n", err);
        return HRESULT_FROM_WIN32(err);
    }
    ComPtr<IClassFactory> pFactory;
    HRESULT hr = getClassObject(rclsid, IID_IClassFactory,
                                reinterpret_cast<void**>(pFactory.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    if (!pFactory)
        return E_NOINTERFACE;
    return pFactory->CreateInstance(nullptr, riid, ppv);
}

}  // namespace

HRESULT CreateOwnFilter(REFCLSID rclsid, const wchar_t* pszDllName, REFIID riid, void** ppv) {
    if (!ppv || !pszDllName)
        return E_POINTER;
    *ppv = nullptr;
    const HRESULT hr = CreateComObject(rclsid, nullptr, CLSCTX_INPROC_SERVER, riid, ppv);
    if (!IsNotRegistered(hr))
        return hr;
    *ppv = nullptr;
    return CreateFromOwnFolder(rclsid, pszDllName, riid, ppv);
}
