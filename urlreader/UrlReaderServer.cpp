// urlreader.dll: the in-process COM server of the URL reader. Registration writes the class
// under HKEY_CLASSES_ROOT\CLSID only: the filter is not in the filter mapper, so graph
// building never picks it on its own; the player adds it for http:// and https:// names.
#include <windows.h>

#include "kit/ComServer.h"
#include "urlreader/UrlReader.h"

namespace {

HMODULE g_hModule = nullptr;

const KitServerClass kClasses[] = {{&CLSID_UrlReader, L"URL Reader", &CUrlReader::CreateInstance}};

}  // namespace

// Thread notifications stay on: the transfer threads' runtime cleans up through them.
extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
    if (dwReason == DLL_PROCESS_ATTACH)
        g_hModule = hInstance;
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return KitGetClassObject(kClasses, ARRAYSIZE(kClasses), rclsid, riid, ppv);
}

STDAPI DllCanUnloadNow() { return KitCanUnloadNow(); }

STDAPI DllRegisterServer() { return KitRegisterServer(g_hModule, kClasses, ARRAYSIZE(kClasses)); }

STDAPI DllUnregisterServer() { return KitUnregisterServer(kClasses, ARRAYSIZE(kClasses)); }
