/*
 * Passes each creation request to a replaceable function pointer, or to CoCreateInstance while
 * none is set, and defines three class ids for callers.
 */
#include "graph/ComFactory.h"

const CLSID CLSID_Z907_SampleGrabber = {
    0xC1F400A0, 0x3F08, 0x11d3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
const CLSID CLSID_Z907_FileWriter = {
    0x8596E5F0, 0x0DA5, 0x11D0, {0xBD, 0x21, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
const CLSID CLSID_Z907_WAVDest = {
    0x1BFB34C5, 0x5BE3, 0x4153, {0x80, 0x0C, 0x39, 0x5F, 0xF8, 0xF6, 0xE3, 0xD4}};

namespace {
// Process-wide and read without a lock on each creation.
ComCreateFn g_createFn = nullptr;
}

HRESULT CreateComObject(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                        void** ppv) {
    if (g_createFn)
        return g_createFn(rclsid, pUnkOuter, dwClsContext, riid, ppv);
    return CoCreateInstance(rclsid, pUnkOuter, dwClsContext, riid, ppv);
}

ComCreateFn SetComCreateFn(ComCreateFn fn) {
    // Handed back so a caller can restore it afterwards.
    ComCreateFn previous = g_createFn;
    g_createFn = fn;
    return previous;
}
