// Runs a stream's transfers over WinHTTP on a few worker threads of the launcher's own. A
// thread starts in over a millisecond here, so workers wait a while for the next transfer
// before they leave. A worker whose transfer the stream abandoned may still be blocked in
// the network for up to a timeout; it then goes on with the next transfer, or leaves. With
// every worker busy, a new transfer waits in turn for the first to come free rather than
// fail: an HLS splitter's walk through a presentation's segments starts one each in a
// millisecond or so, each ends with its body a round trip or more later, and the walk must
// not end for want of a thread (an abandoned transfer is dropped when its turn comes). Each
// worker holds a reference on this module, dropped as its very last act
// (FreeLibraryAndExitThread), so the DLL is never unloaded under a running thread.
//
// Launch runs on the stream's reading threads, under the stream's lock; the workers share
// only the pool (counted: it outlives the launcher while a worker runs) with the launcher.
#pragma once

#include <windows.h>

#include <memory>

#include "urlreader/RangeStream.h"
#include "urlreader/WinHttpExchange.h"

class WinHttpLauncher : public TransferLauncher {
public:
    // Workers that may exist at once, blocked ones included: enough for the transfers a
    // stream runs at once, few enough that a stalled server cannot pile them up (transfers
    // beyond wait for a worker).
    static constexpr int kMaxThreads = 10;

    explicit WinHttpLauncher(HttpTimeouts timeouts);
    // Idle workers leave at once; busy ones after their transfer.
    ~WinHttpLauncher() override;
    WinHttpLauncher(const WinHttpLauncher&) = delete;
    WinHttpLauncher& operator=(const WinHttpLauncher&) = delete;

    // False only when no worker could be started, and none runs.
    bool Launch(std::unique_ptr<RangeTransfer> transfer) override;

    // Worker threads of this launcher that have not left yet.
    int LiveThreads() const;

    struct Pool;  // what the launcher and its workers share

private:
    const std::shared_ptr<Pool> m_pool;
};
