// The running-object-table entry of an opened file, as an inspector in another process finds
// it: listed under the player's process id and handing out the player's graph while the file
// is open, gone after Close.
#include "tests/win/graph/FakePlayer.h"
#include "tests/win/support/Media.h"
#include "tests/win/support/RealPlayer.h"

#include <cstdint>
#include <cwchar>
#include <string>

using Microsoft::WRL::ComPtr;

namespace {

// This program started again with kLookupVariable set to "<parent pid> <item name>" looks the
// parent's graph up and exits, before any test runs, with
//   10 x (entries of the parent's process) + 1 if the item name hands out a graph holding the
//   player's "SampleGrabber", or 100 and more when the lookup itself failed.
constexpr wchar_t kLookupVariable[] = L"MARVOLET_TEST_ROT_LOOKUP";

int CountEntriesOf(IRunningObjectTable* rot, const std::wstring& suffix) {
    ComPtr<IEnumMoniker> monikers;
    ComPtr<IBindCtx> context;
    if (FAILED(rot->EnumRunning(&monikers)) || FAILED(CreateBindCtx(0, &context)))
        return -1;
    int count = 0;
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        LPOLESTR name = nullptr;
        if (FAILED(moniker->GetDisplayName(context.Get(), nullptr, &name)))
            continue;
        const std::wstring text = name;
        CoTaskMemFree(name);
        if (text.rfind(L"!FilterGraph ", 0) == 0 && text.size() > suffix.size() &&
            text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
            ++count;
    }
    return count;
}

// Whether the entry named item hands out a graph with the player's Sample Grabber in it.
bool HandsOutThePlayersGraph(IRunningObjectTable* rot, const std::wstring& item) {
    ComPtr<IMoniker> moniker;
    if (FAILED(CreateItemMoniker(L"!", item.c_str(), &moniker)) ||
        rot->IsRunning(moniker.Get()) != S_OK)
        return false;
    ComPtr<IUnknown> object;
    ComPtr<IFilterGraph> graph;
    ComPtr<IBaseFilter> grabber;
    return SUCCEEDED(rot->GetObject(moniker.Get(), &object)) && SUCCEEDED(object.As(&graph)) &&
           SUCCEEDED(graph->FindFilterByName(L"SampleGrabber", &grabber));
}

int LookUp(const std::wstring& request) {
    const size_t blank = request.find(L' ');
    if (blank == std::wstring::npos)
        return 100;
    const std::wstring suffix = L" pid " + request.substr(0, blank);
    const std::wstring item = request.substr(blank + 1);
    if (FAILED(CoInitialize(nullptr)))
        return 101;
    int result = 102;
    {
        ComPtr<IRunningObjectTable> rot;
        if (SUCCEEDED(GetRunningObjectTable(0, &rot))) {
            const int count = CountEntriesOf(rot.Get(), suffix);
            result =
                count < 0 ? 103 : 10 * count + (HandsOutThePlayersGraph(rot.Get(), item) ? 1 : 0);
        }
    }
    CoUninitialize();
    return result;
}

struct LookupMode {
    LookupMode() {
        wchar_t request[256] = L"";
        const DWORD length = GetEnvironmentVariableW(kLookupVariable, request, ARRAYSIZE(request));
        if (length != 0 && length < ARRAYSIZE(request))
            ExitProcess(static_cast<UINT>(LookUp(request)));
    }
} g_lookupMode;

// The documented item name of the graph a player of this process registered.
std::wstring ItemName(IUnknown* pGraph) {
    wchar_t name[128];
    std::swprintf(name, 128, L"FilterGraph %08x pid %08x",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(pGraph) & 0xffffffffu),
                  static_cast<unsigned>(GetCurrentProcessId()));
    return name;
}

// Waits for hObject while dispatching this thread's messages: the other process's calls on
// the graph reach this single-threaded apartment as window messages.
bool WaitPumping(HANDLE hObject, DWORD dwTimeoutMs) {
    const DWORD dwStart = GetTickCount();
    for (;;) {
        const DWORD dwSpent = GetTickCount() - dwStart;
        if (dwSpent >= dwTimeoutMs)
            return false;
        const DWORD dwWait =
            MsgWaitForMultipleObjects(1, &hObject, FALSE, dwTimeoutMs - dwSpent, QS_ALLINPUT);
        if (dwWait == WAIT_OBJECT_0)
            return true;
        if (dwWait != WAIT_OBJECT_0 + 1)
            return false;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

// Runs the lookup in a second process and returns its exit code (-1 when it did not run).
int LookUpFromAnotherProcess(const std::wstring& item) {
    wchar_t program[MAX_PATH];
    if (GetModuleFileNameW(nullptr, program, MAX_PATH) == 0) {
        ADD_FAILURE() << "GetModuleFileName failed: " << GetLastError();
        return -1;
    }
    wchar_t pid[16];
    std::swprintf(pid, 16, L"%08x", static_cast<unsigned>(GetCurrentProcessId()));
    const std::wstring request = std::wstring(pid) + L" " + item;
    EXPECT_TRUE(SetEnvironmentVariableW(kLookupVariable, request.c_str()));
    STARTUPINFOW startup = {sizeof startup};
    PROCESS_INFORMATION started = {};
    const BOOL created = CreateProcessW(program, nullptr, nullptr, nullptr, FALSE, 0, nullptr,
                                        nullptr, &startup, &started);
    const DWORD error = GetLastError();
    SetEnvironmentVariableW(kLookupVariable, nullptr);
    if (!created) {
        ADD_FAILURE() << "CreateProcess failed: " << error;
        return -1;
    }
    int result = -1;
    DWORD exitCode = 0;
    if (!WaitPumping(started.hProcess, 30000)) {
        ADD_FAILURE() << "the lookup process did not end";
        TerminateProcess(started.hProcess, 200);
    } else if (!GetExitCodeProcess(started.hProcess, &exitCode))
        ADD_FAILURE() << "GetExitCodeProcess failed: " << GetLastError();
    else
        result = static_cast<int>(exitCode);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return result;
}

class GraphRotVisibilityTest : public SharedWindowTest {};

TEST_F(GraphRotVisibilityTest, AnotherProcessFindsTheOpenGraphUntilClose) {
    RealPlayer p(Host());
    CPlayerApp& app = p.app;
    ASSERT_EQ(S_OK, p.Open(MediaPathA("clip.avi")));
    ASSERT_NE(0u, app.m_dwGraphRegister);
    const std::wstring item = ItemName(app.m_pGB.Get());

    // One entry of this process, under the documented name, holding the player's graph.
    EXPECT_EQ(11, LookUpFromAnotherProcess(item));

    EXPECT_EQ(S_OK, app.OnFileClose());
    EXPECT_EQ(0, LookUpFromAnotherProcess(item));
}

}  // namespace
