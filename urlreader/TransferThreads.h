// Runs each of a stream's transfers on a thread of its own over WinHTTP. A thread that the
// stream abandoned may still be blocked in the network for up to a timeout; it then ends by
// itself. Each thread holds a reference on this module, dropped as its very last act
// (FreeLibraryAndExitThread), so the DLL is never unloaded under a running thread.
//
// Launch runs on the stream's reading threads, under the stream's lock; the threads share only
// the session (counted) and the live-thread count (counted) with the launcher.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>

#include "urlreader/RangeStream.h"
#include "urlreader/WinHttpExchange.h"

class WinHttpLauncher : public TransferLauncher {
public:
    // Threads that may exist at once, abandoned ones included: enough for any reader, few
    // enough that a stalled server cannot pile them up.
    static constexpr long kMaxThreads = 8;

    explicit WinHttpLauncher(HttpTimeouts timeouts) : m_timeouts(timeouts) {}

    bool Launch(std::unique_ptr<RangeTransfer> transfer) override;

    // Transfer threads of this launcher that have not ended yet.
    long LiveThreads() const;

    struct Shared;  // what the launcher and its threads share

private:
    std::shared_ptr<WinHttpSession> Session();

    const HttpTimeouts m_timeouts;
    std::mutex m_m;
    std::shared_ptr<WinHttpSession> m_session;
    std::shared_ptr<Shared> m_shared;
};
