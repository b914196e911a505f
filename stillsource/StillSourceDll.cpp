// stillsource.dll: the in-process COM server of the still-picture source filter.
#include <windows.h>
#include <olectl.h>

#include "kit/ComServer.h"
#include "stillsource/StillSourceClsid.h"
#include "stillsource/StillSourceFilter.h"

namespace {

HMODULE g_hModule = nullptr;  // this DLL, whose path registration writes

const KitServerClass kClasses[] = {
    {&CLSID_StillSource, L"Marvolet Still Picture Source", &CStillSourceFilter::CreateInstance},
};

}  // namespace

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
    if (dwReason == DLL_PROCESS_ATTACH) {
        g_hModule = hInstance;
        DisableThreadLibraryCalls(hInstance);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return KitGetClassObject(kClasses, ARRAYSIZE(kClasses), rclsid, riid, ppv);
}

STDAPI DllCanUnloadNow() { return KitCanUnloadNow(); }

STDAPI DllRegisterServer() { return KitRegisterServer(g_hModule, kClasses, ARRAYSIZE(kClasses)); }

STDAPI DllUnregisterServer() { return KitUnregisterServer(kClasses, ARRAYSIZE(kClasses)); }
