// A GoogleTest program that does not end after its report, the way Wine now and then leaves
// a finished test program behind (exit_watch_test.sh). MARVOLET_UNENDING says how:
//   block   the main thread waits for ever after the report
//   zombie  a second thread waits for ever and the main thread ends below Wine, as a Linux
//           thread alone: the process stays a zombie whose last thread never ends
//   stdin   it ends, after echoing the first line of its standard input
// and MARVOLET_UNENDING_FAIL=1 makes one of its tests fail first.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace {

TEST(UnendingProgram, Passes) { EXPECT_EQ(4, 2 + 2); }

TEST(UnendingProgram, FailsWhenAsked) {
    const char* fail = std::getenv("MARVOLET_UNENDING_FAIL");
    EXPECT_FALSE(fail && std::strcmp(fail, "1") == 0) << "asked to fail";
}

DWORD WINAPI WaitForEver(void*) {
    Sleep(INFINITE);
    return 0;
}

// The Linux exit of this thread alone: Wine's own exit never runs.
[[noreturn]] void EndThisLinuxThread() {
#if defined(__i386__)
    asm volatile("int $0x80" : : "a"(1), "b"(0) : "memory");
#else
    asm volatile("syscall" : : "a"(60), "D"(0) : "rcx", "r11", "memory");
#endif
    for (;;) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    const char* how = std::getenv("MARVOLET_UNENDING");
    if (how && std::strcmp(how, "stdin") == 0) {
        char line[64] = "";
        std::printf("stdin: %s\n", std::fgets(line, sizeof line, stdin) ? line : "(none)");
    }
    if (how && std::strcmp(how, "block") == 0)
        Sleep(INFINITE);
    if (how && std::strcmp(how, "zombie") == 0) {
        HANDLE thread = CreateThread(nullptr, 0, WaitForEver, nullptr, 0, nullptr);
        if (!thread)
            return 2;
        CloseHandle(thread);
        EndThisLinuxThread();
    }
    return result;
}
