// Reference counting and interface lookup shared by every kit object.
//
// An object made with an outer IUnknown is aggregated: its public IUnknown methods go to the
// outer object, which alone sees the non-delegating ones. Counts are atomic, so any thread may
// AddRef and Release; an object is deleted when its own count drops to zero.
#pragma once

#include <windows.h>
#include <unknwn.h>

// The inner IUnknown of an aggregatable object. Its vtable has IUnknown's layout (no other
// virtuals, no virtual destructor), so an outer object may call it through an IUnknown pointer.
struct INonDelegatingUnknown {
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;

protected:
    ~INonDelegatingUnknown() = default;  // objects are deleted through CUnknown, never this
};

class CUnknown : public INonDelegatingUnknown {
public:
    // objectName is kept for diagnostics and must outlive the object (a literal, normally).
    CUnknown(const wchar_t* objectName, IUnknown* pUnkOuter);
    virtual ~CUnknown();
    CUnknown(const CUnknown&) = delete;
    CUnknown& operator=(const CUnknown&) = delete;

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

    // The IUnknown that answers for this object: the outer one when aggregated, else our own.
    IUnknown* GetOwner() const { return m_pUnkOwner; }
    const wchar_t* ObjectName() const { return m_pObjectName; }

    // Kit objects alive in this process, for leak checks.
    static LONG ObjectsActive();

protected:
    // This object's inner IUnknown, as handed to an aggregating outer object.
    IUnknown* NonDelegatingUnknown() {
        return reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this));
    }

private:
    LONG m_cRef = 0;
    IUnknown* const m_pUnkOwner;  // not owned: an outer object outlives its aggregated parts
    const wchar_t* const m_pObjectName;
};

// Stores an interface of this object in *ppv with a reference on it.
HRESULT GetInterface(IUnknown* pUnk, void** ppv);

// The public IUnknown of a class deriving from CUnknown and COM interfaces: all three go to
// the owner, so aggregation and counting stay in one place.
#define KIT_DECLARE_IUNKNOWN                                                     \
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override { \
        return GetOwner()->QueryInterface(riid, ppv);                            \
    }                                                                            \
    ULONG STDMETHODCALLTYPE AddRef() override { return GetOwner()->AddRef(); }   \
    ULONG STDMETHODCALLTYPE Release() override { return GetOwner()->Release(); }
