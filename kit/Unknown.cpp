/*
 * Keeps each object's reference count and a process-wide tally of live objects, and answers the
 * base interface query. A new object's count is 0, so its creator must AddRef before any Release:
 * a Release at 0 gives -1, which does not delete.
 */
#include "kit/Unknown.h"

#include <atomic>

namespace {
std::atomic<LONG> g_objectsActive{0};
}

CUnknown::CUnknown(const wchar_t* objectName, IUnknown* pUnkOuter)
    : m_pUnkOwner(pUnkOuter ? pUnkOuter : NonDelegatingUnknown()), m_pObjectName(objectName) {
    ++g_objectsActive;
}

CUnknown::~CUnknown() { --g_objectsActive; }

LONG CUnknown::ObjectsActive() { return g_objectsActive.load(); }

HRESULT STDMETHODCALLTYPE CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    // Hands out the inner pointer, not the owner's: GetInterface's AddRef on it lands in
    // NonDelegatingAddRef through the matching vtable slot.
    if (riid == IID_IUnknown)
        return GetInterface(NonDelegatingUnknown(), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingAddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingRelease() {
    const LONG count = InterlockedDecrement(&m_cRef);
    if (count == 0) {
        // A destructor that hands out and drops a reference to itself must not delete twice.
        m_cRef = 1;
        delete this;
        return 0;
    }
    return static_cast<ULONG>(count);
}

HRESULT GetInterface(IUnknown* pUnk, void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = pUnk;
    pUnk->AddRef();
    return S_OK;
}
