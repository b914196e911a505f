#include "app/Auxiliary.h"

#include <cstdint>
#include <cwchar>

#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

namespace {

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
    if (FAILED(GetRunningObjectTable(0, &pROT)))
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

void RevokeGraphFromRot(DWORD dwRegister) {
    ComPtr<IRunningObjectTable> pROT;
    if (FAILED(GetRunningObjectTable(0, &pROT)))
        return;
    pROT->Revoke(dwRegister);
}
