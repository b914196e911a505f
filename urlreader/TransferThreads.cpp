#include "urlreader/TransferThreads.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <vector>

namespace {

// The body's bytes move through this much memory per worker.
constexpr std::size_t kBufferSize = 128 * 1024;
constexpr SIZE_T kStackSize = 256 * 1024;
// How long an idle worker waits for another transfer before it leaves.
constexpr std::chrono::seconds kIdleWait{5};

}  // namespace

struct WinHttpLauncher::Pool {
    explicit Pool(const HttpTimeouts& timeouts) : timeouts(timeouts) {}

    const HttpTimeouts timeouts;
    std::mutex m;
    std::condition_variable work;
    std::deque<std::unique_ptr<RangeTransfer>> queue;
    std::shared_ptr<WinHttpSession> session;
    int live = 0;  // workers not yet left
    int idle = 0;  // of them, waiting for a transfer
    bool closing = false;

    // The next transfer for a worker, or null once it should leave.
    std::unique_ptr<RangeTransfer> Next() {
        std::unique_lock<std::mutex> lock(m);
        ++idle;
        work.wait_for(lock, kIdleWait, [&] { return closing || !queue.empty(); });
        --idle;
        if (queue.empty()) {
            --live;
            return nullptr;
        }
        std::unique_ptr<RangeTransfer> transfer = std::move(queue.front());
        queue.pop_front();
        return transfer;
    }
};

namespace {

struct WorkerStart {
    std::shared_ptr<WinHttpLauncher::Pool> pool;
    HMODULE hModule = nullptr;
};

DWORD WINAPI Worker(void* param) {
    HMODULE hModule = nullptr;
    {
        std::unique_ptr<WorkerStart> start(static_cast<WorkerStart*>(param));
        hModule = start->hModule;
        WinHttpLauncher::Pool& pool = *start->pool;
        std::vector<std::uint8_t> buffer(kBufferSize);
        while (std::unique_ptr<RangeTransfer> transfer = pool.Next()) {
            std::shared_ptr<WinHttpSession> session;
            {
                std::lock_guard<std::mutex> lock(pool.m);
                session = pool.session;
            }
            WinHttpExchange exchange(std::move(session));
            RunHttpTransfer(*transfer, exchange, buffer.data(), buffer.size());
        }
    }
    FreeLibraryAndExitThread(hModule, 0);
}

// A new worker for the pool, which counts it as live already. False when none could start.
bool StartWorker(const std::shared_ptr<WinHttpLauncher::Pool>& pool) {
    auto start = std::unique_ptr<WorkerStart>(new (std::nothrow) WorkerStart);
    if (!start)
        return false;
    start->pool = pool;
    // The worker's own reference on this module.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(&Worker), &start->hModule)) {
        OutputDebugStringA(("URL Reader: GetModuleHandleEx() failed (Error " +
                            std::to_string(GetLastError()) + ")\n")
                               .c_str());
        return false;
    }
    HANDLE hThread = CreateThread(nullptr, kStackSize, Worker, start.get(),
                                  STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!hThread) {
        OutputDebugStringA(
            ("URL Reader: CreateThread() failed (Error " + std::to_string(GetLastError()) + ")\n")
                .c_str());
        FreeLibrary(start->hModule);
        return false;
    }
    static_cast<void>(start.release());  // the worker owns it now
    CloseHandle(hThread);
    return true;
}

}  // namespace

WinHttpLauncher::WinHttpLauncher(HttpTimeouts timeouts)
    : m_pool(std::make_shared<Pool>(timeouts)) {}

WinHttpLauncher::~WinHttpLauncher() {
    std::lock_guard<std::mutex> lock(m_pool->m);
    m_pool->closing = true;
    m_pool->queue.clear();
    m_pool->work.notify_all();
}

bool WinHttpLauncher::Launch(std::unique_ptr<RangeTransfer> transfer) {
    std::lock_guard<std::mutex> lock(m_pool->m);
    if (!m_pool->session && !(m_pool->session = WinHttpSession::Open(m_pool->timeouts)))
        return false;
    // Transfers queued and not yet taken each need a worker of their own; with all the
    // workers there may be busy, the transfer waits for the first to come free.
    const int free = m_pool->idle - static_cast<int>(m_pool->queue.size());
    if (free <= 0 && m_pool->live < kMaxThreads) {
        ++m_pool->live;
        if (!StartWorker(m_pool) && --m_pool->live == 0)
            return false;  // otherwise a running worker takes it in turn
    }
    m_pool->queue.push_back(std::move(transfer));
    m_pool->work.notify_one();
    return true;
}

int WinHttpLauncher::LiveThreads() const {
    std::lock_guard<std::mutex> lock(m_pool->m);
    return m_pool->live;
}
