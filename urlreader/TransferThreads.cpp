#include "urlreader/TransferThreads.h"

#include <atomic>
#include <new>
#include <vector>

namespace {

// The body's bytes move through this much memory per thread.
constexpr std::size_t kBufferSize = 128 * 1024;
constexpr SIZE_T kStackSize = 256 * 1024;

}  // namespace

// What the launcher and its threads share.
struct WinHttpLauncher::Shared {
    std::atomic<long> live{0};
};

namespace {

struct ThreadStart {
    std::unique_ptr<RangeTransfer> transfer;
    std::shared_ptr<WinHttpSession> session;
    std::shared_ptr<WinHttpLauncher::Shared> shared;
    HMODULE hModule = nullptr;
};

DWORD WINAPI TransferThread(void* param) {
    HMODULE hModule = nullptr;
    {
        std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(param));
        hModule = start->hModule;
        {
            WinHttpExchange exchange(start->session);
            std::vector<std::uint8_t> buffer(kBufferSize);
            RunHttpTransfer(*start->transfer, exchange, buffer.data(), buffer.size());
        }
        --start->shared->live;
    }
    FreeLibraryAndExitThread(hModule, 0);
}

}  // namespace

std::shared_ptr<WinHttpSession> WinHttpLauncher::Session() {
    std::lock_guard<std::mutex> lock(m_m);
    if (!m_shared)
        m_shared = std::make_shared<Shared>();
    if (!m_session)
        m_session = WinHttpSession::Open(m_timeouts);
    return m_session;
}

bool WinHttpLauncher::Launch(std::unique_ptr<RangeTransfer> transfer) {
    std::shared_ptr<WinHttpSession> session = Session();
    if (!session)
        return false;
    if (m_shared->live >= kMaxThreads) {
        OutputDebugStringA("URL Reader: too many transfers still wait on the network\n");
        return false;
    }
    auto start = std::unique_ptr<ThreadStart>(new (std::nothrow) ThreadStart);
    if (!start)
        return false;
    start->transfer = std::move(transfer);
    start->session = std::move(session);
    start->shared = m_shared;
    // The thread's own reference on this module.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(&TransferThread), &start->hModule)) {
        OutputDebugStringA("URL Reader: GetModuleHandleEx() failed\n");
        return false;
    }
    ++m_shared->live;
    HANDLE hThread = CreateThread(nullptr, kStackSize, TransferThread, start.get(),
                                  STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!hThread) {
        --m_shared->live;
        FreeLibrary(start->hModule);
        OutputDebugStringA("URL Reader: CreateThread() failed\n");
        return false;
    }
    static_cast<void>(start.release());  // the thread owns it now
    CloseHandle(hThread);
    return true;
}

long WinHttpLauncher::LiveThreads() const { return m_shared ? m_shared->live.load() : 0; }
