// stillsource.dll as a COM server: its class factory, the unload rule, its registration keys
// (written into a private stand-in for HKEY_CLASSES_ROOT), the class the test session
// registered, and the player's way to it when it is not registered.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "graph/ComFactory.h"
#include "graph/OwnFilter.h"
#include "stillsource/StillSourceClsid.h"
#include "tests/win/app/ComScope.h"
#include "tests/win/stillsource/StillGraph.h"
#include "tests/win/support/DebugCapture.h"

using Microsoft::WRL::ComPtr;

namespace {

class StillServerTest : public ::testing::Test {
protected:
    ComScope com;
};

// An outer object for aggregation: it hands every query to the inner object and counts.
class Outer : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        ++queries;
        if (riid == IID_IUnknown) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }

    IUnknown* inner = nullptr;
    int queries = 0;
    ULONG refs = 1;
};

std::wstring ModulePath(HMODULE module) {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    return std::wstring(path, n < MAX_PATH ? n : 0);
}

// The default value and one named value of a key below root; empty when missing.
std::wstring ReadValue(HKEY root, const std::wstring& key, const wchar_t* name) {
    wchar_t value[MAX_PATH] = {};
    DWORD bytes = sizeof value;
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &bytes) !=
        ERROR_SUCCESS)
        return L"";
    return value;
}

bool KeyExists(HKEY root, const std::wstring& key) {
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return false;
    RegCloseKey(hKey);
    return true;
}

const wchar_t kClassKey[] = L"CLSID\\{AB67BE1B-AD1E-4C84-AFB0-249EED65DF89}";

TEST_F(StillServerTest, FactoryMakesSourcesAloneOrAggregatedAndRefusesOtherClasses) {
    void* pv = reinterpret_cast<void*>(1);
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
              StillSourceClassObject(CLSID_FilterGraph, IID_IClassFactory, &pv));
    EXPECT_EQ(pv, nullptr);
    EXPECT_EQ(E_POINTER, StillSourceClassObject(CLSID_StillSource, IID_IClassFactory, nullptr));

    ComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, StillSourceClassObject(CLSID_StillSource, IID_PPV_ARGS(&factory)));
    EXPECT_EQ(S_FALSE, StillSourceCanUnloadNow());  // the factory is an object of the DLL

    Outer outer;
    pv = reinterpret_cast<void*>(1);
    EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(&outer, IID_IBaseFilter, &pv));
    EXPECT_EQ(pv, nullptr);
    ComPtr<IUnknown> inner;
    ASSERT_EQ(S_OK, factory->CreateInstance(&outer, IID_PPV_ARGS(&inner)));
    outer.inner = inner.Get();
    {
        // The inner object's interfaces answer for the outer one.
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(S_OK, inner.As(&filter));
        const int before = outer.queries;
        ComPtr<IFileSourceFilter> file;
        EXPECT_EQ(S_OK, filter.As(&file));
        EXPECT_EQ(outer.queries, before + 1);
        ComPtr<IUnknown> identity;
        EXPECT_EQ(S_OK, file.As(&identity));
        EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(&outer));
    }
    EXPECT_EQ(outer.refs, 1u);
    outer.inner = nullptr;
    EXPECT_EQ(inner.Detach()->Release(), 0u);

    // A server lock keeps the DLL in after the last object is gone.
    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    factory.Reset();
    EXPECT_EQ(S_FALSE, StillSourceCanUnloadNow());
    ASSERT_EQ(S_OK, StillSourceClassObject(CLSID_StillSource, IID_PPV_ARGS(&factory)));
    EXPECT_EQ(S_OK, factory->LockServer(FALSE));
    factory.Reset();
    EXPECT_EQ(S_OK, StillSourceCanUnloadNow());
}

// HKEY_CLASSES_ROOT of this process redirected to a key of the test's own while in scope, so
// that registering the copy beside the test program leaves the prefix's registration alone.
class PrivateClassesRoot {
public:
    // A key of this process's own: both builds' tests run at once in one prefix.
    PrivateClassesRoot()
        : m_name(L"Software\\Marvolet tests\\classes " + std::to_wstring(GetCurrentProcessId())) {
        RegDeleteTreeW(HKEY_CURRENT_USER, m_name.c_str());
        EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, m_name.c_str(), 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &m_key, nullptr));
        EXPECT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_CLASSES_ROOT, m_key));
    }
    ~PrivateClassesRoot() {
        RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
        RegCloseKey(m_key);
        RegDeleteTreeW(HKEY_CURRENT_USER, m_name.c_str());
    }
    PrivateClassesRoot(const PrivateClassesRoot&) = delete;
    PrivateClassesRoot& operator=(const PrivateClassesRoot&) = delete;
    HKEY Key() const { return m_key; }

private:
    const std::wstring m_name;
    HKEY m_key = nullptr;
};

TEST_F(StillServerTest, RegistersItsClassWithItsPathAndRemovesItAgain) {
    using ServerFn = HRESULT(STDAPICALLTYPE*)();
    HMODULE module = StillSourceModule();
    ASSERT_TRUE(module);
    const auto registerServer = reinterpret_cast<ServerFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")));
    const auto unregisterServer = reinterpret_cast<ServerFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllUnregisterServer")));
    ASSERT_TRUE(registerServer && unregisterServer);

    PrivateClassesRoot root;
    ASSERT_EQ(S_OK, registerServer());
    const std::wstring server = std::wstring(kClassKey) + L"\\InprocServer32";
    EXPECT_EQ(ReadValue(root.Key(), kClassKey, nullptr), L"Marvolet Still Picture Source");
    EXPECT_EQ(ReadValue(root.Key(), server, nullptr), ModulePath(module));
    EXPECT_EQ(ReadValue(root.Key(), server, L"ThreadingModel"), L"Both");
    ASSERT_EQ(S_OK, unregisterServer());
    EXPECT_FALSE(KeyExists(root.Key(), kClassKey));
    EXPECT_EQ(S_OK, unregisterServer());  // nothing left to remove is no failure
}

TEST_F(StillServerTest, RegisteredClassIsTheDllBesideThePlayer) {
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_StillSource, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_PPV_ARGS(&filter)));
    const std::wstring path =
        ReadValue(HKEY_CLASSES_ROOT, std::wstring(kClassKey) + L"\\InprocServer32", nullptr);
    const std::wstring tail = L"\\app\\stillsource.dll";
    ASSERT_GT(path.size(), tail.size());
    EXPECT_EQ(path.substr(path.size() - tail.size()), tail);
}

HRESULT NotRegistered(REFCLSID, LPUNKNOWN, DWORD, REFIID, void** ppv) {
    *ppv = nullptr;
    return REGDB_E_CLASSNOTREG;
}

// The module whose code an interface's methods are: which DLL made the object.
HMODULE ModuleOf(IUnknown* object) {
    HMODULE module = nullptr;
    const void* method = (*reinterpret_cast<void***>(object))[0];
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        static_cast<LPCWSTR>(method), &module);
    return module;
}

TEST_F(StillServerTest, UnregisteredClassComesFromTheDllBesideTheProgram) {
    const ComCreateFn previous = SetComCreateFn(&NotRegistered);
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(S_OK, CreateOwnFilter(CLSID_StillSource, kStillSourceDll, IID_PPV_ARGS(&filter)));
    ASSERT_TRUE(filter);
    EXPECT_EQ(ModuleOf(filter.Get()), StillSourceModule());

    // A DLL that is not there: its failure, named, and nothing handed out.
    DebugCapture capture;
    void* pv = reinterpret_cast<void*>(1);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND),
              CreateOwnFilter(CLSID_StillSource, L"nosuchsource.dll", IID_IBaseFilter, &pv));
    EXPECT_EQ(pv, nullptr);
    EXPECT_NE(capture.Text().find("nosuchsource.dll"), std::string::npos) << capture.Text();
    SetComCreateFn(previous);
}

}  // namespace
