// The four exports and the entry point of every in-process COM server built on the kit
// (marvolet_com_server adds this file): each serves the class table its DLL defines.
#include <windows.h>

#include "kit/ComServer.h"

namespace {

HMODULE g_hModule = nullptr;  // this DLL, whose path registration writes

}  // namespace

// Thread notifications stay on: a server's own threads (the URL reader's transfers) have the
// runtime clean up their thread-local state through them.
extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
    if (dwReason == DLL_PROCESS_ATTACH)
        g_hModule = hInstance;
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return KitGetClassObject(g_kitServerClasses, g_kitServerClassCount, rclsid, riid, ppv);
}

STDAPI DllCanUnloadNow() { return KitCanUnloadNow(); }

STDAPI DllRegisterServer() {
    return KitRegisterServer(g_hModule, g_kitServerClasses, g_kitServerClassCount);
}

STDAPI DllUnregisterServer() {
    return KitUnregisterServer(g_kitServerClasses, g_kitServerClassCount);
}
