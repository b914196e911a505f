// The class ids by which the player creates the system's filters, and the one creation
// function that graph code goes through.
#include <string>

#include <gtest/gtest.h>
#include <dshow.h>
#include <qedit.h>
#include <wrl/client.h>

#include "graph/ComFactory.h"
#include "tests/win/app/ComScope.h"

using Microsoft::WRL::ComPtr;

namespace {

// The registry form of a class id, so that a mismatch prints readably. The 39 counts the 38
// characters, braces and hyphens included, plus the terminating null.
std::wstring Text(REFCLSID clsid) {
    wchar_t text[40] = L"";
    EXPECT_EQ(39, StringFromGUID2(clsid, text, ARRAYSIZE(text)));
    return text;
}

// Compares each constant with its written-out id, then, for rows that name an interface, creates
// the filter, asks it for that interface and reads its class id back from the object itself.
TEST(SystemFilterTest, ClassIdsAreThePublishedOnesAndCreateTheirFilters) {
    // Declared before the COM pointers so that it is destroyed after they have released their
    // objects.
    ComScope com;
    ASSERT_HRESULT_SUCCEEDED(com.Result());
    const struct {
        const char* name;
        const CLSID& clsid;
        const wchar_t* published;
        const IID* offers;  // nullptr: a component of ours, not installed in every prefix
    } cases[] = {
        {"Sample Grabber", CLSID_Z907_SampleGrabber, L"{C1F400A0-3F08-11D3-9F0B-006008039E37}",
         &IID_ISampleGrabber},
        {"File Writer", CLSID_Z907_FileWriter, L"{8596E5F0-0DA5-11D0-BD21-00A0C911CE86}",
         &IID_IFileSinkFilter},
        {"WAV writer", CLSID_Z907_WAVDest, L"{1BFB34C5-5BE3-4153-800C-395FF8F6E3D4}", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.published, Text(c.clsid));
        if (!c.offers)
            continue;
        ComPtr<IBaseFilter> filter;
        // ASSERT rather than EXPECT: the lines below dereference filter, which would be null after
        // a failure.
        ASSERT_HRESULT_SUCCEEDED(CreateComObject(c.clsid, nullptr, CLSCTX_INPROC_SERVER,
                                                 IID_IBaseFilter,
                                                 reinterpret_cast<void**>(filter.GetAddressOf())));
        ComPtr<IUnknown> offered;
        EXPECT_HRESULT_SUCCEEDED(
            filter->QueryInterface(*c.offers, reinterpret_cast<void**>(offered.GetAddressOf())));
        CLSID reported{};
        ASSERT_HRESULT_SUCCEEDED(filter->GetClassID(&reported));
        EXPECT_EQ(c.published, Text(reported));
    }
}

// What the replacement saw of the last creation.
CLSID g_asked;
// Stands in for the creation function: notes the class asked for, creates nothing, and returns a
// code the test can recognise.
HRESULT Refuse(REFCLSID rclsid, LPUNKNOWN, DWORD, REFIID, void** ppv) {
    g_asked = rclsid;
    *ppv = nullptr;
    return E_NOTIMPL;
}

TEST(SystemFilterTest, CreationGoesThroughTheReplaceableFunction) {
    ComScope com;
    ASSERT_HRESULT_SUCCEEDED(com.Result());
    // The previous function is kept because the replacement would otherwise go on refusing
    // creations after this test.
    const ComCreateFn before = SetComCreateFn(Refuse);
    ComPtr<IGraphBuilder> graph;
    EXPECT_EQ(E_NOTIMPL,
              CreateComObject(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                              reinterpret_cast<void**>(graph.GetAddressOf())));
    EXPECT_EQ(Text(CLSID_FilterGraph), Text(g_asked));
    EXPECT_FALSE(graph);

    // Restores the previous function and checks that the setter returns the one it replaces.
    EXPECT_EQ(Refuse, SetComCreateFn(before));
    // The same request now succeeds, so the refusal came from the replacement. GetAddressOf does
    // not release what graph holds, so graph must still be null here.
    EXPECT_HRESULT_SUCCEEDED(CreateComObject(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                             IID_IGraphBuilder,
                                             reinterpret_cast<void**>(graph.GetAddressOf())));
    EXPECT_TRUE(graph);
}

}  // namespace
