// The URL reader's transfer threads over WinHTTP against the loopback server: more streams
// waiting on the network at once than there are workers (an HLS splitter's walk through a
// presentation's segments, each reply a round trip away) all get their bytes, on no more
// workers than the cap.
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/win/urlreader/LoopbackReader.h"
#include "urlreader/TransferThreads.h"

TEST(TransferThreads, TransfersBeyondTheWorkersWaitForOneAndAllBringTheirBytes) {
    constexpr int kStreams = 2 * WinHttpLauncher::kMaxThreads + 3;
    constexpr std::size_t kSize = 5000;
    const std::vector<std::uint8_t> expected = PatternBytes(kSize);
    std::vector<std::string> diagnostics;
    std::mutex m;
    {
        WinHttpLauncher launcher{HttpTimeouts{}};
        std::vector<std::unique_ptr<RangeStream>> streams;
        for (int i = 0; i < kStreams; ++i)
            streams.push_back(std::make_unique<RangeStream>(&launcher, RangeStreamLimits{},
                                                            [&](const std::string& text) {
                                                                std::lock_guard<std::mutex> lock(m);
                                                                diagnostics.push_back(text);
                                                            }));
        // Every reply is held back: all the first requests are on the network together.
        std::vector<char> opened(kStreams, 0);
        std::vector<std::thread> openers;
        for (int i = 0; i < kStreams; ++i)
            openers.emplace_back([&, i] {
                opened[i] =
                    streams[i]->Open(LoopbackUrl("/~delay=300/_pattern/" + std::to_string(kSize)));
            });
        for (std::thread& t : openers)
            t.join();
        EXPECT_LE(launcher.LiveThreads(), WinHttpLauncher::kMaxThreads);
        for (int i = 0; i < kStreams; ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(opened[i]);
            std::vector<std::uint8_t> out(kSize + 10, 0xEE);
            std::size_t copied = 0;
            ASSERT_EQ(streams[i]->Read(0, out.size(), out.data(), &copied), ReadStatus::Ok);
            out.resize(copied);
            EXPECT_EQ(out, expected);
        }
    }
    EXPECT_EQ(diagnostics, std::vector<std::string>{});
}
