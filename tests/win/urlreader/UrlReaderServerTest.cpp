// urlreader.dll as a COM server (the copy beside the test program, loaded by path): its class
// factory, the class the test session registered, and the rule that the DLL stays mapped
// while a worker thread of its own still runs, even one blocked on a stalled server.
#include <windows.h>

#include <gtest/gtest.h>

#include "tests/win/app/ComScope.h"
#include "tests/win/urlreader/LoopbackReader.h"
#include "urlreader/UrlReaderClsid.h"

namespace {

using namespace std::chrono_literals;
using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();

// The DLL's copy beside this program (the registered class is another file).
std::wstring BesidePath() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    EXPECT_TRUE(n > 0 && n < MAX_PATH);
    std::wstring dll(path, n);
    return dll.substr(0, dll.find_last_of(L"\\/") + 1) + kUrlReaderDll;
}

// A reader from the DLL's own factory, loaded with url.
ComPtr<IBaseFilter> ReaderFrom(HMODULE module, const std::wstring& url) {
    const auto getClassObject = reinterpret_cast<GetClassObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    ComPtr<IClassFactory> factory;
    ComPtr<IBaseFilter> reader;
    if (!getClassObject || FAILED(getClassObject(CLSID_UrlReader, IID_PPV_ARGS(&factory))) ||
        FAILED(factory->CreateInstance(nullptr, IID_PPV_ARGS(&reader))))
        return nullptr;
    EXPECT_EQ(S_OK, LoadReader(reader.Get(), url));
    return reader;
}

bool StillMapped(const std::wstring& path) { return GetModuleHandleW(path.c_str()) != nullptr; }

bool UnmappedWithin(const std::wstring& path, Millis bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (StillMapped(path)) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        Sleep(20);
    }
    return true;
}

TEST(UrlReaderServer, TheRegisteredClassIsTheReader) {
    ComScope com;
    ComPtr<IBaseFilter> reader;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_UrlReader, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_PPV_ARGS(&reader)));
    CLSID clsid = {};
    EXPECT_EQ(S_OK, reader->GetClassID(&clsid));
    EXPECT_EQ(clsid, CLSID_UrlReader);
    ComPtr<IFileSourceFilter> source;
    EXPECT_EQ(S_OK, reader.As(&source));
}

TEST(UrlReaderServer, TheDllOutlivesItsWorkersAndGoesWhenTheyDo) {
    ComScope com;
    const std::vector<std::uint8_t> bytes = PatternBytes(300000);
    for (const bool stalled : {false, true}) {
        SCOPED_TRACE(stalled ? "a worker blocked on a stalled server" : "idle workers");
        const std::wstring path = BesidePath();
        HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        ASSERT_TRUE(module);
        const auto canUnloadNow = reinterpret_cast<CanUnloadNowFn>(
            reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
        ASSERT_TRUE(canUnloadNow);
        {
            ComPtr<IBaseFilter> reader = ReaderFrom(
                module,
                LoopbackUrl(stalled ? "/~stall=100000/_pattern/300000" : "/_pattern/300000"));
            ASSERT_TRUE(reader);
            std::vector<BYTE> out(50000);
            ASSERT_EQ(S_OK, AsyncReader(reader.Get())->SyncRead(0, 50000, out.data()));
            EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin()));
            EXPECT_EQ(S_FALSE, canUnloadNow());
        }
        EXPECT_EQ(S_OK, canUnloadNow());
        FreeLibrary(module);
        // Still mapped while a worker runs: a blocked one holds it until its network call
        // returns (the default receive timeout), idle ones leave with their reader.
        if (stalled) {
            EXPECT_TRUE(StillMapped(path));
        }
        EXPECT_TRUE(UnmappedWithin(path, stalled ? 30000ms : 5000ms));
    }
}

}  // namespace
