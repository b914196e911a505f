#include <cstdint>
#include <cwchar>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include "app/Auxiliary.h"
#include "tests/win/app/ComScope.h"

using Microsoft::WRL::ComPtr;

namespace {

// The documented item moniker: "FilterGraph <low 32 bits of the pointer> pid <pid>".
ComPtr<IMoniker> ItemMoniker(IUnknown* graph, DWORD pid) {
    wchar_t name[128];
    std::swprintf(name, 128, L"FilterGraph %08x pid %08x",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(graph)), static_cast<unsigned>(pid));
    ComPtr<IMoniker> moniker;
    EXPECT_HRESULT_SUCCEEDED(CreateItemMoniker(L"!", name, &moniker));
    return moniker;
}

class GraphRotTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_HRESULT_SUCCEEDED(m_com.Result());
        ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                                  IID_PPV_ARGS(&m_graph)));
        ASSERT_HRESULT_SUCCEEDED(GetRunningObjectTable(0, &m_rot));
    }

    ComScope m_com;
    ComPtr<IGraphBuilder> m_graph;
    ComPtr<IRunningObjectTable> m_rot;
};

TEST_F(GraphRotTest, RegisteredGraphIsFoundUnderItsNameUntilRevoked) {
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, RegisterGraphInRot(m_graph.Get(), &cookie));
    EXPECT_NE(0u, cookie);

    ComPtr<IMoniker> moniker = ItemMoniker(m_graph.Get(), GetCurrentProcessId());
    EXPECT_EQ(S_OK, m_rot->IsRunning(moniker.Get()));
    ComPtr<IUnknown> found;
    ASSERT_HRESULT_SUCCEEDED(m_rot->GetObject(moniker.Get(), &found));
    ComPtr<IUnknown> graphUnknown;
    ASSERT_HRESULT_SUCCEEDED(m_graph.As(&graphUnknown));
    EXPECT_EQ(graphUnknown.Get(), found.Get());
    // Another process's player would be listed under its own pid.
    EXPECT_EQ(S_FALSE, m_rot->IsRunning(ItemMoniker(m_graph.Get(), GetCurrentProcessId() + 4).Get()));

    RevokeGraphFromRot(cookie);
    EXPECT_EQ(S_FALSE, m_rot->IsRunning(moniker.Get()));
}

TEST_F(GraphRotTest, NullArgumentsLeaveTheCookieAlone) {
    DWORD cookie = 7;
    EXPECT_EQ(E_POINTER, RegisterGraphInRot(nullptr, &cookie));
    EXPECT_EQ(7u, cookie);
    EXPECT_EQ(E_POINTER, RegisterGraphInRot(m_graph.Get(), nullptr));
}

}  // namespace
