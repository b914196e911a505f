// wavdest.dll as a COM server: its registration keys (written into a private copy of
// HKEY_CLASSES_ROOT, so that the prefix's own registration, which other tests use, stays as
// it is), its class factory and unload rule, its references after a real graph, and the
// player's way of loading the copy beside the program when the class is not registered.
#include <gtest/gtest.h>

#include <string>

#include "graph/ComFactory.h"
#include "graph/OwnFilter.h"
#include "tests/win/app/ComScope.h"
#include "tests/win/support/FakeComFactory.h"
#include "tests/win/support/Media.h"
#include "tests/win/wavdest/WavFile.h"
#include "tests/win/wavdest/WavGraph.h"

namespace {

using Microsoft::WRL::ComPtr;

const wchar_t kClassKey[] = L"CLSID\\{1BFB34C5-5BE3-4153-800C-395FF8F6E3D4}";

std::wstring BesideProgram(const wchar_t* name) {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring program(path, n);
    return program.substr(0, program.find_last_of(L'\\') + 1) + name;
}

// The copy of wavdest.dll beside this program, loaded for the test's duration.
class ServerDll {
public:
    ServerDll() : m_path(BesideProgram(L"wavdest.dll")), m_module(LoadLibraryW(m_path.c_str())) {}
    ~ServerDll() {
        if (m_module)
            FreeLibrary(m_module);
    }
    ServerDll(const ServerDll&) = delete;
    ServerDll& operator=(const ServerDll&) = delete;

    bool Loaded() const { return m_module != nullptr; }
    const std::wstring& Path() const { return m_path; }
    template <class Fn>
    Fn Export(const char* name) const {
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m_module, name)));
    }
    HRESULT Register() const { return Export<HRESULT(STDAPICALLTYPE*)()>("DllRegisterServer")(); }
    HRESULT Unregister() const {
        return Export<HRESULT(STDAPICALLTYPE*)()>("DllUnregisterServer")();
    }
    HRESULT CanUnloadNow() const { return Export<HRESULT(STDAPICALLTYPE*)()>("DllCanUnloadNow")(); }
    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** ppv) const {
        return Export<HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**)>("DllGetClassObject")(
            clsid, iid, ppv);
    }

private:
    std::wstring m_path;
    HMODULE m_module = nullptr;
};

// HKEY_CLASSES_ROOT of this process redirected to a fresh key of its own while in scope.
class PrivateClassesRoot {
public:
    PrivateClassesRoot() {
        RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key,
                            nullptr) == ERROR_SUCCESS)
            m_overridden = RegOverridePredefKey(HKEY_CLASSES_ROOT, m_key) == ERROR_SUCCESS;
    }
    ~PrivateClassesRoot() {
        if (m_overridden)
            RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
        if (m_key)
            RegCloseKey(m_key);
        RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
    }
    PrivateClassesRoot(const PrivateClassesRoot&) = delete;
    PrivateClassesRoot& operator=(const PrivateClassesRoot&) = delete;
    bool Active() const { return m_overridden; }

private:
    static constexpr const wchar_t* kKey = L"Software\\Marvolet tests\\wavdest classes";
    HKEY m_key = nullptr;
    bool m_overridden = false;
};

// A string value of HKEY_CLASSES_ROOT\key; "<missing>" when the key or value is not there.
std::wstring ClassValue(const std::wstring& key, const wchar_t* name) {
    wchar_t value[MAX_PATH] = {};
    DWORD size = sizeof value - sizeof(wchar_t);
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS)
        return L"<missing>";
    return value;
}

bool ClassKeyExists() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kClassKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

std::wstring Lower(std::wstring s) {
    for (wchar_t& c : s)
        c = static_cast<wchar_t>(towlower(c));
    return s;
}

TEST(WavDestServer, RegistersItsClassAndUnregistersWithoutATrace) {
    ServerDll dll;
    ASSERT_TRUE(dll.Loaded());
    // The prefix's own registration, made by the test session with regsvr32.
    const std::wstring registered =
        ClassValue(std::wstring(kClassKey) + L"\\InprocServer32", nullptr);
    EXPECT_NE(Lower(registered).find(L"wavdest.dll"), std::wstring::npos) << registered;
    {
        PrivateClassesRoot classes;
        ASSERT_TRUE(classes.Active());
        ASSERT_FALSE(ClassKeyExists());
        ASSERT_EQ(S_OK, dll.Register());
        EXPECT_EQ(ClassValue(kClassKey, nullptr), L"WAV Dest");
        const std::wstring server = std::wstring(kClassKey) + L"\\InprocServer32";
        EXPECT_EQ(Lower(ClassValue(server, nullptr)), Lower(dll.Path()));
        EXPECT_EQ(ClassValue(server, L"ThreadingModel"), L"Both");
        ASSERT_EQ(S_OK, dll.Unregister());
        EXPECT_FALSE(ClassKeyExists());
        EXPECT_EQ(S_OK, dll.Unregister()) << "unregistering twice is no failure";
    }
    EXPECT_EQ(ClassValue(std::wstring(kClassKey) + L"\\InprocServer32", nullptr), registered)
        << "the prefix's registration changed";
}

// An outer object for aggregation: it only holds the inner object's IUnknown.
class Outer : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
};

TEST(WavDestServer, FactoryMakesFiltersAndTheDllUnloadsOnceAllAreGone) {
    ComScope com;
    ServerDll dll;
    ASSERT_TRUE(dll.Loaded());
    ASSERT_EQ(S_OK, dll.CanUnloadNow());
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
              dll.GetClassObject(CLSID_Z907_FileWriter, IID_IClassFactory, &factory));
    EXPECT_EQ(nullptr, factory.Get());
    ASSERT_EQ(S_OK, dll.GetClassObject(CLSID_Z907_WAVDest, IID_IClassFactory, &factory));
    EXPECT_EQ(S_FALSE, dll.CanUnloadNow()) << "a factory is held";

    Outer outer;
    ComPtr<IUnknown> inner;
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(CLASS_E_NOAGGREGATION,
              factory->CreateInstance(&outer, IID_IBaseFilter,
                                      reinterpret_cast<void**>(filter.GetAddressOf())));
    EXPECT_EQ(nullptr, filter.Get());
    ASSERT_EQ(S_OK, factory->CreateInstance(&outer, IID_IUnknown, &inner));
    EXPECT_EQ(0u, inner.Reset());

    ASSERT_EQ(S_OK, factory->LockServer(TRUE));
    EXPECT_EQ(0u, factory.Reset());
    EXPECT_EQ(S_FALSE, dll.CanUnloadNow()) << "the server is locked";
    ASSERT_EQ(S_OK, dll.GetClassObject(CLSID_Z907_WAVDest, IID_IClassFactory, &factory));
    ASSERT_EQ(S_OK, factory->LockServer(FALSE));
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IBaseFilter,
                                            reinterpret_cast<void**>(filter.GetAddressOf())));
    CLSID clsid{};
    EXPECT_EQ(S_OK, filter->GetClassID(&clsid));
    EXPECT_EQ(clsid, CLSID_Z907_WAVDest);
    EXPECT_EQ(0u, factory.Reset());

    // Through a real graph and a whole stream: every reference comes back.
    {
        WavGraph graph;
        ASSERT_EQ(S_OK, graph.Build(MediaPathW("audio/s16-stereo.wav"), L"wavdest_refs.wav", false,
                                    filter.Get()));
        ASSERT_EQ(S_OK, graph.Run());
        ASSERT_TRUE(graph.WaitForEnd(30000));
        graph.Release();
    }
    DeleteFileW(L"wavdest_refs.wav");
    EXPECT_EQ(S_FALSE, dll.CanUnloadNow());
    EXPECT_EQ(0u, filter.Reset());
    EXPECT_EQ(S_OK, dll.CanUnloadNow()) << "an object of the DLL outlived its last reference";
}

TEST(WavDestServer, ThePlayerLoadsTheCopyBesideItsProgramWhenTheClassIsNotRegistered) {
    ComScope com;
    FakeComFactory factory;
    factory.FailCreate(CLSID_Z907_WAVDest, REGDB_E_CLASSNOTREG);
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, CreateOwnFilter(CLSID_Z907_WAVDest, L"wavdest.dll", IID_IBaseFilter,
                                    reinterpret_cast<void**>(filter.GetAddressOf())));
    EXPECT_EQ(factory.Requests(CLSID_Z907_WAVDest), 1) << "the registered class first";
    CLSID clsid{};
    EXPECT_EQ(S_OK, filter->GetClassID(&clsid));
    EXPECT_EQ(clsid, CLSID_Z907_WAVDest);
    // The filter's code is that of the copy beside this program.
    HMODULE owner = nullptr;
    ASSERT_TRUE(GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        *reinterpret_cast<LPCWSTR*>(filter.Get()), &owner));
    EXPECT_EQ(owner, GetModuleHandleW(BesideProgram(L"wavdest.dll").c_str()));
    EXPECT_EQ(0u, filter.Reset());

    // No such DLL beside the program: the load's failure, and nothing handed out.
    void* p = &factory;
    const HRESULT hr =
        CreateOwnFilter(CLSID_Z907_WAVDest, L"no-such-filter.dll", IID_IBaseFilter, &p);
    EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(nullptr, p);
    // A registered class that fails otherwise is not worked around.
    factory.FailCreate(CLSID_Z907_WAVDest, E_OUTOFMEMORY);
    EXPECT_EQ(E_OUTOFMEMORY,
              CreateOwnFilter(CLSID_Z907_WAVDest, L"wavdest.dll", IID_IBaseFilter, &p));
    EXPECT_EQ(nullptr, p);
}

}  // namespace
