// An AVI file cut short in its headers, against Wine's own graph manager: the open fails with
// the render's message, the graph is kept, and the clip opens after it. Wine's parsing of such
// a file now and then never returns from RenderFile (about one render in thirty on two busy
// cores; never for noise or an empty file): the open then gives up at the render bound with
// the render's message and keeps no graph, as for any render that does not end. The wedged
// pipeline stays in the process, stalls its later renders and can crash its end (on x86_64),
// so the opens run in a child process, which reports a wedge on its output and ends there; the
// test reads the child's verdict from its output and exit code, and passes the output on.
#include "graph/BoundedRender.h"
#include "tests/win/graph/FakePlayer.h"
#include "tests/win/support/Media.h"
#include "tests/win/support/RealPlayer.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using Microsoft::WRL::ComPtr;

namespace {

// Whether the filter named name is in the graph with its first input pin connected.
bool InGraphConnected(IGraphBuilder* pGB, const wchar_t* name) {
    ComPtr<IBaseFilter> filter;
    ComPtr<IEnumPins> pins;
    if (FAILED(pGB->FindFilterByName(name, &filter)) || FAILED(filter->EnumPins(&pins)))
        return false;
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION direction;
        if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_INPUT)
            continue;
        ComPtr<IPin> peer;
        return SUCCEEDED(pin->ConnectedTo(&peer));
    }
    return false;
}

constexpr char kWedgedAndRight[] =
    "Wine's RenderFile did not return on the cut file; the open gave up at the bound, right";

// When the render was given up: the open's outcome for a render that does not end, and then
// the end of the process, the verdict on the output (the exit code may be the crash of the
// wedged pipeline's teardown).
void EndIfWedged(HRESULT hr, const CPlayerApp& app) {
    if (hr != kRenderTimedOut)
        return;
    EXPECT_EQ(nullptr, app.m_pGB) << "a graph still in use by the render was kept";
    EXPECT_EQ(1, RendersStillRunning());
    if (!::testing::Test::HasFailure())
        std::printf("%s\n", kWedgedAndRight);
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 1);
}

class DamagedAviTest : public SharedWindowTest {};

// Run by the test below in a child process of its own.
TEST_F(DamagedAviTest, DISABLED_AClipCutInItsHeadersIsReportedAndTheGraphKept) {
    // Far above the tenths of a second the failing render takes on a busy machine.
    const DWORD previousBound = SetRenderBound(5000);
    {
        RealPlayer p(Host());
        const std::string path = MediaPathA("truncated.avi");
        DebugCapture capture;
        const HRESULT hr = p.Open(path);
        EndIfWedged(hr, p.app);
        EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
        EXPECT_EQ(capture.Messages(),
                  std::vector<std::string>{Failed(hr, "m_pGB->RenderFile(wFileName, NULL)")});
        EXPECT_NE(nullptr, p.app.m_pGB);
        EXPECT_EQ(PlayerWindow::TextOf(p.app.m_hWnd), path);

        EXPECT_EQ(S_OK, p.app.OnFileClose());
        EXPECT_EQ(nullptr, p.app.m_pGB);
        EXPECT_EQ(S_OK, p.Open(MediaPathA("clip.avi")));
        EXPECT_TRUE(InGraphConnected(p.app.m_pGB.Get(), L"Video Renderer"));

        // Without a Close in between, the next open tears the half-built graph down itself.
        capture.Clear();
        const HRESULT again = p.Open(path);
        EndIfWedged(again, p.app);
        EXPECT_EQ(hr, again);
        EXPECT_EQ(S_OK, p.Open(MediaPathA("clip.avi")));
        EXPECT_EQ(capture.Messages(),
                  std::vector<std::string>{Failed(hr, "m_pGB->RenderFile(wFileName, NULL)")});
        EXPECT_TRUE(InGraphConnected(p.app.m_pGB.Get(), L"Video Renderer"));
        EXPECT_EQ(p.app.m_llDuration, 6);
        EXPECT_NE(0u, p.app.m_dwGraphRegister);
    }
    SetRenderBound(previousBound);
}

// The child's output and exit code; the output says "no exit" when it overran 120 s.
struct Child {
    std::string output;
    DWORD exitCode = STILL_ACTIVE;
};

Child RunChild(const std::wstring& arguments) {
    Child child;
    wchar_t exe[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    EXPECT_TRUE(length > 0 && length < MAX_PATH) << GetLastError();
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        ADD_FAILURE() << "CreatePipe: " << GetLastError();
        return child;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = si.hStdError = writeEnd;
    PROCESS_INFORMATION pi{};
    std::wstring command = L"\"" + std::wstring(exe) + L"\" " + arguments;
    const BOOL started =
        CreateProcessW(exe, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    EXPECT_TRUE(started) << "CreateProcess: " << GetLastError();
    CloseHandle(writeEnd);
    if (started) {
        const DWORD start = GetTickCount();
        for (bool ended = false; !ended;) {
            ended = WaitForSingleObject(pi.hProcess, 50) == WAIT_OBJECT_0;
            DWORD available = 0;
            while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) &&
                   available > 0) {
                char buffer[4096];
                DWORD got = 0;
                if (!ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) || got == 0)
                    break;
                child.output.append(buffer, got);
            }
            if (!ended && GetTickCount() - start > 120000) {
                TerminateProcess(pi.hProcess, 1);
                child.output += "\nno exit within 120 s";
                WaitForSingleObject(pi.hProcess, 10000);
                break;
            }
        }
        GetExitCodeProcess(pi.hProcess, &child.exitCode);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    CloseHandle(readEnd);
    return child;
}

TEST(DamagedAviProcessTest, AClipCutInItsHeadersIsReportedAndTheGraphKept) {
    const Child child = RunChild(
        L"--gtest_also_run_disabled_tests "
        L"--gtest_filter=DamagedAviTest.DISABLED_AClipCutInItsHeadersIsReportedAndTheGraphKept");
    // Passed on, for the heap checks that read this program's error output.
    std::fputs(child.output.c_str(), stderr);
    std::fflush(stderr);
    if (child.output.find(kWedgedAndRight) != std::string::npos) {
        std::printf("%s (the child's exit code: %lu)\n", kWedgedAndRight, child.exitCode);
        return;
    }
    EXPECT_EQ(0u, child.exitCode);
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test."), std::string::npos);
}

}  // namespace
