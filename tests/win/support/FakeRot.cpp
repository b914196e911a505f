/*
 * Replaces the running object table by swapping the function through which the player fetches it.
 * Each instance saves the previous table and function and its destructor puts them back, so nested
 * instances must end in reverse order. Register holds a reference under a cookie counted up from
 * 1, and Revoke erases that entry.
 */
#include "tests/win/support/FakeRot.h"

#include "tests/win/support/FaultPlan.h"

namespace {
FakeRot* g_current = nullptr;  // the innermost installed table
}

FakeRot::FakeRot() : m_previousRot(g_current), m_previousFn(SetGetRotFn(&FakeRot::Get)) {
    g_current = this;
}

FakeRot::~FakeRot() {
    g_current = m_previousRot;
    SetGetRotFn(m_previousFn);
}

HRESULT STDAPICALLTYPE FakeRot::Get(DWORD, IRunningObjectTable** ppROT) {
    if (!ppROT)
        return E_POINTER;
    *ppROT = nullptr;
    const HRESULT hr = FaultPlan::PassCall("GetRunningObjectTable");
    if (FAILED(hr))
        return hr;
    *ppROT = g_current;
    g_current->AddRef();
    return S_OK;
}

STDMETHODIMP FakeRot::QueryInterface(REFIID iid, void** ppv) {
    void* itf = IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IRunningObjectTable)
                    ? static_cast<IRunningObjectTable*>(this)
                    : nullptr;
    return Hand(iid, itf, static_cast<IRunningObjectTable*>(this), ppv);
}

STDMETHODIMP FakeRot::Register(DWORD flags, IUnknown* object, IMoniker* name, DWORD* cookie) {
    if (!object || !name || !cookie)
        return E_INVALIDARG;
    const HRESULT hr = Enter("IRunningObjectTable::Register", {static_cast<LONGLONG>(flags)});
    if (FAILED(hr))
        return hr;
    *cookie = m_nextCookie++;
    m_entries[*cookie] = object;
    return S_OK;
}

STDMETHODIMP FakeRot::Revoke(DWORD cookie) {
    const HRESULT hr = Enter("IRunningObjectTable::Revoke", {static_cast<LONGLONG>(cookie)});
    if (FAILED(hr))
        return hr;
    // Erase returns 0 for an unknown cookie, so revoking cookie 1 twice gives S_OK and then
    // E_INVALIDARG.
    return m_entries.erase(cookie) ? S_OK : E_INVALIDARG;
}
