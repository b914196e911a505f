/*
 * Serves COM classes out of a table. KitGetClassObject finds the entry for a CLSID and wraps its
 * create function in a CClassFactory, whose CreateInstance calls that function to make objects.
 * KitRegisterServer and KitUnregisterServer write and delete one registry tree per entry, both
 * taking its path from ClassKeyName. KitCanUnloadNow joins two counts, the live kit objects and
 * the server locks in g_cServerLocks, and lets the DLL go only when both are zero.
 */
#include "kit/ComServer.h"

#include <new>

#include "kit/Unknown.h"

namespace {

// Raised and lowered by LockServer with interlocked calls, since clients may do so from several
// threads at once.
LONG g_cServerLocks = 0;

// One class's factory. It is a kit object itself, so a factory still held keeps the DLL in.
class CClassFactory final : public CUnknown, public IClassFactory {
public:
    explicit CClassFactory(KitCreateFn create)
        : CUnknown(L"Class factory", nullptr), m_create(create) {}

    KIT_DECLARE_IUNKNOWN

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IClassFactory)
            return GetInterface(static_cast<IClassFactory*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid,
                                             void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        // An aggregated object can only hand its inner IUnknown to the outer one.
        if (pUnkOuter && riid != IID_IUnknown)
            return CLASS_E_NOAGGREGATION;
        HRESULT hr = S_OK;
        // hr is an out-parameter here: a constructor that fails still returns an object, and only
        // hr tells.
        CUnknown* pObject = m_create(pUnkOuter, &hr);
        if (!pObject)
            return E_OUTOFMEMORY;
        // The count goes to 1 and back, so a failed construction or query deletes the object.
        pObject->NonDelegatingAddRef();
        // After a failed construction the query is skipped, so *ppv stays null and the release
        // below disposes of the object.
        if (SUCCEEDED(hr))
            hr = pObject->NonDelegatingQueryInterface(riid, ppv);
        pObject->NonDelegatingRelease();
        return hr;
    }

    HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override {
        if (fLock)
            InterlockedIncrement(&g_cServerLocks);
        else
            InterlockedDecrement(&g_cServerLocks);
        return S_OK;
    }

private:
    const KitCreateFn m_create;
};

constexpr int kGuidChars = 39;  // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" and its NUL

// "CLSID\{...}" for a class, or false when it does not fit.
bool ClassKeyName(REFCLSID clsid, wchar_t (&key)[64]) {
    wchar_t guid[kGuidChars];
    if (StringFromGUID2(clsid, guid, kGuidChars) != kGuidChars)
        return false;
    // Both calls are unbounded but fit: 6 characters of prefix, 38 of GUID and the terminator take
    // 45 of the 64.
    lstrcpyW(key, L"CLSID\\");
    lstrcatW(key, guid);
    return true;
}

HRESULT SetStringValue(HKEY hKey, const wchar_t* name, const wchar_t* value) {
    // The registry wants the size in bytes with the terminator included: "Both" gives (4 + 1) * 2
    // = 10.
    const DWORD cb = static_cast<DWORD>(lstrlenW(value) + 1) * DWORD{sizeof(wchar_t)};
    const LONG err =
        RegSetValueExW(hKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), cb);
    // ERROR_SUCCESS maps to S_OK, so success needs no case of its own.
    return HRESULT_FROM_WIN32(err);
}

// Creates (or opens) a key below parent and sets its default value; the key is closed again.
HRESULT WriteKey(HKEY parent, const wchar_t* subKey, const wchar_t* defaultValue,
                 const wchar_t* threadingModel) {
    HKEY hKey = nullptr;
    LONG err =
        RegCreateKeyExW(parent, subKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hKey, nullptr);
    if (err != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(err);
    HRESULT hr = SetStringValue(hKey, nullptr, defaultValue);
    // A null threadingModel writes no such value, as for the class key itself; only InprocServer32
    // carries one.
    if (SUCCEEDED(hr) && threadingModel)
        hr = SetStringValue(hKey, L"ThreadingModel", threadingModel);
    RegCloseKey(hKey);
    return hr;
}

// The first match wins if a CLSID is listed twice. Every entry's clsid is dereferenced on the way,
// so none may be null.
const KitServerClass* FindClass(const KitServerClass* classes, size_t count, REFCLSID rclsid) {
    for (size_t i = 0; i < count; ++i)
        if (*classes[i].clsid == rclsid)
            return &classes[i];
    return nullptr;
}

}  // namespace

HRESULT KitGetClassObject(const KitServerClass* classes, size_t count, REFCLSID rclsid, REFIID riid,
                          void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    const KitServerClass* entry = FindClass(classes, count, rclsid);
    if (!entry || !entry->create)
        return CLASS_E_CLASSNOTAVAILABLE;
    CClassFactory* pFactory = new (std::nothrow) CClassFactory(entry->create);
    if (!pFactory)
        return E_OUTOFMEMORY;
    // The count goes to 1 here and to 2 if the query succeeds, then back to 1, which the caller
    // owns. If riid is refused it falls to 0 and the factory deletes itself.
    pFactory->NonDelegatingAddRef();
    const HRESULT hr = pFactory->NonDelegatingQueryInterface(riid, ppv);
    pFactory->NonDelegatingRelease();
    return hr;
}

HRESULT KitCanUnloadNow() {
    // Exchanging 0 for 0 changes nothing and serves as an atomic read.
    const bool idle =
        CUnknown::ObjectsActive() == 0 && InterlockedCompareExchange(&g_cServerLocks, 0, 0) == 0;
    return idle ? S_OK : S_FALSE;
}

HRESULT KitRegisterServer(HMODULE hModule, const KitServerClass* classes, size_t count) {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(hModule, path, MAX_PATH);
    if (n == 0)
        return HRESULT_FROM_WIN32(GetLastError());
    // A path that does not fit is cut short and reported as the full buffer size, so this keeps a
    // truncated path out of the registry.
    if (n >= MAX_PATH)
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    for (size_t i = 0; i < count; ++i) {
        wchar_t key[64];
        if (!ClassKeyName(*classes[i].clsid, key))
            return E_UNEXPECTED;
        HRESULT hr = WriteKey(HKEY_CLASSES_ROOT, key, classes[i].name, nullptr);
        if (SUCCEEDED(hr)) {
            // Room for the 44 characters of the key, 15 of suffix and the terminator, 60 in all.
            wchar_t server[64 + 16];
            lstrcpyW(server, key);
            lstrcatW(server, L"\\InprocServer32");
            hr = WriteKey(HKEY_CLASSES_ROOT, server, path, L"Both");
        }
        if (FAILED(hr)) {
            // This covers the whole table, so classes written in earlier rounds go too. Its result
            // is ignored, and the caller gets the error that stopped registration.
            KitUnregisterServer(classes, count);  // leave no half-registered class behind
            return hr;
        }
    }
    return S_OK;
}

HRESULT KitUnregisterServer(const KitServerClass* classes, size_t count) {
    HRESULT result = S_OK;
    for (size_t i = 0; i < count; ++i) {
        wchar_t key[64];
        if (!ClassKeyName(*classes[i].clsid, key))
            return E_UNEXPECTED;
        const LONG err = RegDeleteTreeW(HKEY_CLASSES_ROOT, key);
        // A failed delete does not stop the loop: the remaining classes are still removed, and the
        // last error is the one returned.
        if (err != ERROR_SUCCESS && err != ERROR_FILE_NOT_FOUND)
            result = HRESULT_FROM_WIN32(err);
    }
    return result;
}
