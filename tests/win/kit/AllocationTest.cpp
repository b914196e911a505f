// Streaming through an in-place filter costs no allocation per sample, neither from our heap
// (operator new, counted per thread by the replaced allocation functions) nor from COM's task
// allocator (counted through a malloc spy), on the in-place path and on the copy path.
#include <gtest/gtest.h>

#include "bench/filter/AllocationCount.h"
#include "bench/filter/TaskAllocationCount.h"
#include "tests/win/kit/KitChain.h"

namespace {

using namespace kit_fakes;

TEST(KitAllocationTest, NoAllocationPerSample) {
    struct Case {
        const char* name;
        bool readOnly;  // forces the copy path
    } const cases[] = {{"in place", false}, {"copy", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chain chain;
        chain.up->useReceiversAllocator = false;
        chain.up->readOnly = c.readOnly;
        chain.down->ownAllocator = chain.downAlloc;
        ASSERT_EQ(S_OK, chain.ConnectInput());
        ASSERT_EQ(S_OK, chain.ConnectOutput());
        ASSERT_EQ(c.readOnly, chain.filter->UsingDifferentAllocators());
        ASSERT_EQ(S_OK, chain.filterRef->Run(0));
        ASSERT_EQ(S_OK, chain.upAlloc->Commit());
        IMemInputPin* input = chain.up->Downstream();

        // The first sample may settle anything made once per stream.
        ComPtr<IMediaSample> warmUp = chain.up->FilledSample(0);
        ASSERT_TRUE(warmUp);
        ASSERT_EQ(S_OK, input->Receive(warmUp.Get()));
        warmUp.Reset();
        chain.down->ForgetSample();

        ASSERT_EQ(S_OK, InstallTaskAllocationCounter());
        const uint64_t taskBefore = TaskAllocationsOnThisThread();
        uint64_t heap = 0;
        HRESULT failure = S_OK;
        const int kSamples = 200;
        for (int i = 0; i < kSamples; ++i) {
            ComPtr<IMediaSample> sample = chain.up->FilledSample(static_cast<BYTE>(i));
            if (!sample) {
                failure = E_UNEXPECTED;
                break;
            }
            const uint64_t before = AllocationsOnThisThread();
            const HRESULT hr = input->Receive(sample.Get());
            heap += AllocationsOnThisThread() - before;
            if (hr != S_OK) {
                failure = hr;
                break;
            }
            chain.down->ForgetSample();
        }
        const long task = static_cast<long>(TaskAllocationsOnThisThread() - taskBefore);
        RemoveTaskAllocationCounter();
        ASSERT_EQ(S_OK, failure);
        EXPECT_EQ(kSamples + 1, chain.filter->transforms);
        EXPECT_EQ(0u, heap) << "heap allocations over " << kSamples << " samples";
        EXPECT_EQ(0, task) << "task allocations over " << kSamples << " samples";
        ASSERT_EQ(S_OK, chain.filterRef->Stop());
    }
}

}  // namespace
