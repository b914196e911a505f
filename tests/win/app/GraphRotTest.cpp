/*
 * Tests how a filter graph is published in the running object table and withdrawn again. The
 * simple tests register a graph in this process and look it up by its item moniker. The
 * two-process test starts this same program with an environment variable set, which turns the
 * child into a holder that registers its own graph. Two named events keep them in step: the child
 * signals "ready" once registered, and the parent signals "release" after it has read the table.
 */
#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include "app/Auxiliary.h"
#include "tests/win/app/ComScope.h"

using Microsoft::WRL::ComPtr;

namespace {

// A second process that holds a registered graph: this program started again with
// kHolderVariable naming its parent's process id. It registers a graph, signals, waits until
// the parent lets go, revokes and exits, before any test runs.
constexpr wchar_t kHolderVariable[] = L"MARVOLET_TEST_ROT_HOLDER_FOR";

std::wstring EventName(const wchar_t* what, DWORD parentPid) {
    // Both sides build the name from the parent's process id, for example
    // "MarvoletRotTest-ready-1234", so test runs going on at the same time do not share events.
    return std::wstring(L"MarvoletRotTest-") + what + L"-" + std::to_wstring(parentPid);
}

// Opens the events and does not create them, so the parent must have made both first. The result
// becomes the exit code: 2 if the events or COM are not available, 3 if the graph could not be
// created, registered or signalled, 4 if the release never came, 0 on success.
int HoldRegisteredGraph(DWORD parentPid) {
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, EventName(L"ready", parentPid).c_str());
    HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, EventName(L"release", parentPid).c_str());
    if (!ready || !release || FAILED(CoInitialize(nullptr)))
        return 2;
    int result = 3;
    {
        ComPtr<IGraphBuilder> graph;
        DWORD cookie = 0;
        if (SUCCEEDED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_PPV_ARGS(&graph))) &&
            RegisterGraphInRot(graph.Get(), &cookie) == S_OK && SetEvent(ready)) {
            // The wait is bounded so that a holder whose parent died still revokes its entry and
            // exits.
            result = WaitForSingleObject(release, 60000) == WAIT_OBJECT_0 ? 0 : 4;
            RevokeGraphFromRot(cookie);
        }
    }
    // The block above has ended, so the graph is released before COM is shut down on this thread.
    CoUninitialize();
    return result;
}

// The global object's constructor runs during static initialization, before main, so in the child
// process ExitProcess is reached without the test framework ever starting.
struct HolderMode {
    HolderMode() {
        wchar_t parent[16] = L"";
        // Zero means the variable is not set and this is a normal test run. A process id has at
        // most ten decimal digits, so it fits the buffer.
        if (GetEnvironmentVariableW(kHolderVariable, parent, ARRAYSIZE(parent)) != 0)
            ExitProcess(static_cast<UINT>(HoldRegisteredGraph(std::wcstoul(parent, nullptr, 10))));
    }
} g_holderMode;

// The documented item moniker: "FilterGraph <low 32 bits of the pointer> pid <pid>".
ComPtr<IMoniker> ItemMoniker(IUnknown* graph, DWORD pid) {
    wchar_t name[128];
    // The cast to unsigned drops the upper half of a 64-bit pointer, and both numbers are padded
    // to eight hex digits, since the moniker is matched by its name.
    std::swprintf(name, 128, L"FilterGraph %08x pid %08x",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(graph)),
                  static_cast<unsigned>(pid));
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

    // Declared first and therefore destroyed last, after the two interface pointers below have
    // been released.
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
    // COM guarantees a stable object identity only for IUnknown, so the graph is queried for it
    // before the pointers are compared.
    ComPtr<IUnknown> graphUnknown;
    ASSERT_HRESULT_SUCCEEDED(m_graph.As(&graphUnknown));
    EXPECT_EQ(graphUnknown.Get(), found.Get());
    // Another process's player would be listed under its own pid.
    EXPECT_EQ(S_FALSE,
              m_rot->IsRunning(ItemMoniker(m_graph.Get(), GetCurrentProcessId() + 4).Get()));

    RevokeGraphFromRot(cookie);
    EXPECT_EQ(S_FALSE, m_rot->IsRunning(moniker.Get()));
}

// The running object table's graph entries, as "FilterGraph ... pid ..." display names.
std::vector<std::wstring> GraphNames(IRunningObjectTable* rot) {
    std::vector<std::wstring> names;
    ComPtr<IEnumMoniker> monikers;
    ComPtr<IBindCtx> context;
    if (FAILED(rot->EnumRunning(&monikers)) || FAILED(CreateBindCtx(0, &context))) {
        ADD_FAILURE() << "cannot list the running object table";
        return names;
    }
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, &moniker, nullptr) == S_OK) {
        LPOLESTR name = nullptr;
        // An entry that cannot give its name is skipped; other programs' entries are in the table
        // too.
        if (FAILED(moniker->GetDisplayName(context.Get(), nullptr, &name)))
            continue;
        const std::wstring text = name;
        CoTaskMemFree(name);
        // The display name begins with the "!" delimiter the moniker was created with. rfind from
        // position 0 tests for the prefix, and substr(1) drops the delimiter.
        if (text.rfind(L"!FilterGraph ", 0) == 0)
            names.push_back(text.substr(1));
    }
    return names;
}

std::vector<std::wstring> NamesOfProcess(const std::vector<std::wstring>& names, DWORD pid) {
    wchar_t suffix[32];
    std::swprintf(suffix, 32, L" pid %08x", static_cast<unsigned>(pid));
    std::vector<std::wstring> found;
    // Compares the end of each name with the suffix, such as " pid 000004d2" for process 1234. The
    // length check comes first because the subtraction would wrap for a shorter name.
    for (const std::wstring& name : names)
        if (name.size() > wcslen(suffix) &&
            name.compare(name.size() - wcslen(suffix), std::wstring::npos, suffix) == 0)
            found.push_back(name);
    return found;
}

class Handle {
public:
    // Closes the handle it is given at the end of the scope. Null means there is nothing to close,
    // which matches what CreateEventW returns on failure.
    explicit Handle(HANDLE handle = nullptr) : m_handle(handle) {}
    ~Handle() {
        if (m_handle)
            CloseHandle(m_handle);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return m_handle; }
    HANDLE* put() { return &m_handle; }

private:
    HANDLE m_handle;
};

TEST_F(GraphRotTest, GraphsOfTwoProcessesCarryDifferentNames) {
    const DWORD pid = GetCurrentProcessId();
    // Both events exist before the child is started, because the child only opens them. They are
    // manual-reset and start unsignalled.
    Handle ready(CreateEventW(nullptr, TRUE, FALSE, EventName(L"ready", pid).c_str()));
    Handle release(CreateEventW(nullptr, TRUE, FALSE, EventName(L"release", pid).c_str()));
    ASSERT_TRUE(ready.get() && release.get());
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, RegisterGraphInRot(m_graph.Get(), &cookie));

    wchar_t program[MAX_PATH];
    ASSERT_NE(0u, GetModuleFileNameW(nullptr, program, MAX_PATH));
    ASSERT_TRUE(SetEnvironmentVariableW(kHolderVariable, std::to_wstring(pid).c_str()));
    STARTUPINFOW startup = {sizeof startup};
    PROCESS_INFORMATION started = {};
    const BOOL created = CreateProcessW(program, nullptr, nullptr, nullptr, FALSE, 0, nullptr,
                                        nullptr, &startup, &started);
    // The child has inherited its copy by now. Clearing the variable before the result is checked
    // keeps it from reaching processes started later, even if the assertion fails.
    SetEnvironmentVariableW(kHolderVariable, nullptr);
    ASSERT_TRUE(created) << "error " << GetLastError();
    Handle process(started.hProcess), thread(started.hThread);

    // Waiting on the process as well ends the wait early if the child exits without registering.
    // That gives WAIT_OBJECT_0 + 1 and fails the expectation.
    const HANDLE waits[] = {ready.get(), process.get()};
    EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, waits, FALSE, 30000))
        << "the other process never registered";
    const std::vector<std::wstring> names = GraphNames(m_rot.Get());
    const std::vector<std::wstring> ours = NamesOfProcess(names, pid);
    const std::vector<std::wstring> theirs = NamesOfProcess(names, started.dwProcessId);
    // The names were read while both graphs were registered. Releasing the child and revoking our
    // entry come before the assertions, so a failed one leaves neither behind.
    SetEvent(release.get());
    RevokeGraphFromRot(cookie);

    ASSERT_EQ(1u, ours.size());
    ASSERT_EQ(1u, theirs.size());
    EXPECT_NE(ours[0], theirs[0]);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.get(), 30000));
    DWORD exitCode = 1;
    ASSERT_TRUE(GetExitCodeProcess(process.get(), &exitCode));
    // Zero confirms that the holder registered its graph and was released within its time limit.
    EXPECT_EQ(0u, exitCode);
}

TEST_F(GraphRotTest, NullArgumentsLeaveTheCookieAlone) {
    // An arbitrary non-zero value, so that a cookie reset to 0 on failure would be noticed.
    DWORD cookie = 7;
    EXPECT_EQ(E_POINTER, RegisterGraphInRot(nullptr, &cookie));
    EXPECT_EQ(7u, cookie);
    EXPECT_EQ(E_POINTER, RegisterGraphInRot(m_graph.Get(), nullptr));
}

}  // namespace
