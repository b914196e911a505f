#include "app/Auxiliary.h"

#include <cstdint>
#include <cwchar>

#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

namespace {

GetRotFn g_getRot = &GetRunningObjectTable;

// "FilterGraph <graph> pid <process>". The graph part is the pointer's low 32 bits: on 64-bit
// builds the name keeps its documented eight digits.
void FormatRotItemName(IUnknown* pUnkGraph, wchar_t (&name)[128]) {
    const auto graph = static_cast<unsigned>(reinterpret_cast<uintptr_t>(pUnkGraph) & 0xffffffffu);
    std::swprintf(name, 128, L"FilterGraph %08x pid %08x", graph,
                  static_cast<unsigned>(GetCurrentProcessId()));
}

}  // namespace

HRESULT RegisterGraphInRot(IUnknown* pUnkGraph, DWORD* pdwRegister) {
    if (!pUnkGraph || !pdwRegister)
        return E_POINTER;
    ComPtr<IRunningObjectTable> pROT;
    if (FAILED(g_getRot(0, &pROT)) || !pROT)
        return E_FAIL;
    wchar_t name[128];
    FormatRotItemName(pUnkGraph, name);
    ComPtr<IMoniker> pMoniker;
    HRESULT hr = CreateItemMoniker(L"!", name, &pMoniker);
    if (FAILED(hr))
        return hr;
    DWORD dwRegister = 0;
    hr = pROT->Register(0, pUnkGraph, pMoniker.Get(), &dwRegister);
    if (SUCCEEDED(hr))
        *pdwRegister = dwRegister;
    return hr;
}

// A failure is reported: the table then keeps its reference on the graph to the end of the
// process, and there is nothing else to try.
void RevokeGraphFromRot(DWORD dwRegister) {
    ComPtr<IRunningObjectTable> pROT;
    HRESULT hr = g_getRot(0, &pROT);
    if (SUCCEEDED(hr) && !pROT)
        hr = E_POINTER;
    if (FAILED(hr)) {
        DebugMsg("FAILED(hr=0x%x) in GetRunningObjectTable(0, &pROT)\n", hr);
        return;
    }
    hr = pROT->Revoke(dwRegister);
    if (FAILED(hr))
        DebugMsg("FAILED(hr=0x%x) in pROT->Revoke(dwRegister)\n", hr);
}

GetRotFn SetGetRotFn(GetRotFn fn) {
    const GetRotFn previous = g_getRot;
    g_getRot = fn ? fn : &GetRunningObjectTable;
    return previous;
}
