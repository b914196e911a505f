/*
 * Redirects COM object creation to a static function that looks the CLSID up in the innermost
 * installed factory, counts the request, then returns a failure or queries the registered object.
 * Factories nest: the constructor saves the current factory and function and the destructor puts
 * both back, so they must be destroyed in reverse order of construction.
 */
#include "tests/win/support/FakeComFactory.h"

#include "tests/win/support/FaultPlan.h"

namespace {
FakeComFactory* g_current = nullptr;  // the innermost installed factory
}

FakeComFactory::FakeComFactory()
    : m_previousFactory(g_current), m_previousFn(SetComCreateFn(&FakeComFactory::Create)) {
    g_current = this;
}

FakeComFactory::~FakeComFactory() {
    g_current = m_previousFactory;
    SetComCreateFn(m_previousFn);
}

FakeComFactory::Entry& FakeComFactory::Find(REFCLSID clsid) {
    for (auto& entry : m_entries)
        if (IsEqualCLSID(entry.clsid, clsid))
            return entry;
    // A CLSID seen for the first time starts as not registered, so creating a class without a
    // prior Provide fails, yet is counted.
    m_entries.push_back({clsid, nullptr, REGDB_E_CLASSNOTREG, 0});
    return m_entries.back();
}

void FakeComFactory::Provide(REFCLSID clsid, IUnknown* object) {
    Entry& entry = Find(clsid);
    entry.object = object;
    entry.failure = S_OK;
}

void FakeComFactory::FailCreate(REFCLSID clsid, HRESULT hr) { Find(clsid).failure = hr; }

int FakeComFactory::Requests(REFCLSID clsid) const {
    for (const auto& entry : m_entries)
        if (IsEqualCLSID(entry.clsid, clsid))
            return entry.requests;
    return 0;
}

HRESULT FakeComFactory::Create(REFCLSID clsid, LPUNKNOWN, DWORD, REFIID iid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    Entry& entry = g_current->Find(clsid);
    ++entry.requests;
    if (FAILED(entry.failure))
        return entry.failure;
    const HRESULT injected = FaultPlan::PassCreate(clsid);
    if (FAILED(injected))
        return injected;
    return entry.object->QueryInterface(iid, ppv);
}
