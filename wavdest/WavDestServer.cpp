// wavdest.dll: the in-process COM server of the WAV writer. Registration writes the class
// under HKEY_CLASSES_ROOT\CLSID only; the filter is not entered in the filter mapper, so
// graph building never picks it on its own: it is in a graph only where a program puts it.
#include <windows.h>

#include "kit/ComServer.h"
#include "wavdest/WavDestFilter.h"

namespace {

HMODULE g_hModule = nullptr;

const KitServerClass kClasses[] = {{&CLSID_WavDest, L"WAV Dest", &CWavDestFilter::CreateInstance}};

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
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
