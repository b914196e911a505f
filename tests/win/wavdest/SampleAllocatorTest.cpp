// The WAV writer's own allocator: the allocator contract a downstream pin and the kit rely on
// (properties, commit and decommit, waiting and not waiting for a buffer, samples that go
// back on their last Release) and the samples' own state.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include <wrl/client.h>

#include "wavdest/SampleAllocator.h"

namespace {

using Microsoft::WRL::ComPtr;

// The checks on actual demand exactly the count and size asked for, so the tests know how many
// buffers there are. The allocator comes back uncommitted: GetBuffer refuses until the caller has
// called Commit.
ComPtr<IMemAllocator> Make(long buffers, long size, long align = 1, long prefix = 0) {
    ComPtr<IMemAllocator> allocator;
    EXPECT_EQ(S_OK, CSampleAllocator::Create(allocator.GetAddressOf()));
    ALLOCATOR_PROPERTIES request{buffers, size, align, prefix}, actual{};
    EXPECT_EQ(S_OK, allocator->SetProperties(&request, &actual));
    EXPECT_EQ(actual.cBuffers, buffers);
    EXPECT_EQ(actual.cbBuffer, size);
    return allocator;
}

TEST(SampleAllocator, PropertiesAreCheckedAndFixedWhileCommitted) {
    ComPtr<IMemAllocator> allocator;
    ASSERT_EQ(S_OK, CSampleAllocator::Create(allocator.GetAddressOf()));
    EXPECT_EQ(VFW_E_SIZENOTSET, allocator->Commit());
    ALLOCATOR_PROPERTIES actual{};
    ALLOCATOR_PROPERTIES badAlign{2, 64, 3, 0};
    EXPECT_EQ(VFW_E_BADALIGN, allocator->SetProperties(&badAlign, &actual));
    // 1024 buffers of 2 GiB less one byte come to almost 2 TiB; the total is refused here, before
    // Commit would have to allocate it.
    ALLOCATOR_PROPERTIES huge{1024, 0x7FFFFFFF, 1, 0};
    EXPECT_EQ(E_INVALIDARG, allocator->SetProperties(&huge, &actual));
    // Zero buffers and zero alignment are raised to 1 instead of refused, and this call supplies
    // the size that the next Commit needs.
    ALLOCATOR_PROPERTIES none{0, 64, 0, 0};
    ASSERT_EQ(S_OK, allocator->SetProperties(&none, &actual));
    EXPECT_EQ(actual.cBuffers, 1) << "at least one buffer";
    EXPECT_EQ(actual.cbAlign, 1);
    ASSERT_EQ(S_OK, allocator->Commit());
    ALLOCATOR_PROPERTIES again{2, 64, 1, 0};
    EXPECT_EQ(VFW_E_ALREADY_COMMITTED, allocator->SetProperties(&again, &actual));
    ComPtr<IMediaSample> out;
    ASSERT_EQ(S_OK, allocator->GetBuffer(&out, nullptr, nullptr, 0));
    ASSERT_EQ(S_OK, allocator->Decommit());
    // Decommit alone does not unlock the properties: a change has to wait until the last sample is
    // back.
    EXPECT_EQ(VFW_E_BUFFERS_OUTSTANDING, allocator->SetProperties(&again, &actual));
    out.Reset();
    EXPECT_EQ(S_OK, allocator->SetProperties(&again, &actual));
    // Reset returns the count that is left; zero shows that samples which have come back hold no
    // reference on the allocator.
    EXPECT_EQ(0u, allocator.Reset());
}

TEST(SampleAllocator, BuffersAreAlignedAfterTheirPrefixAndDoNotOverlap) {
    // Each sample needs 8 + 100 = 108 bytes, which is not a multiple of 16. Laid end to end in one
    // block, the buffers would have to be 112 bytes apart for every pointer to stay aligned.
    ComPtr<IMemAllocator> allocator = Make(3, 100, 16, 8);
    ASSERT_EQ(S_OK, allocator->Commit());
    ComPtr<IMediaSample> samples[3];
    BYTE* pointers[3] = {};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(S_OK, allocator->GetBuffer(&samples[i], nullptr, nullptr, 0));
        ASSERT_EQ(S_OK, samples[i]->GetPointer(&pointers[i]));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pointers[i]) % 16, 0u);
        EXPECT_EQ(samples[i]->GetSize(), 100);
        EXPECT_EQ(samples[i]->GetActualDataLength(), 100);
        memset(pointers[i] - 8, i, 108);  // the prefix and the buffer are the sample's own
    }
    // Read back only once all three are filled, so that a later sample's prefix or data running
    // into an earlier buffer shows as a wrong value.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 100; ++j)
            ASSERT_EQ(pointers[i][j], i);
}

TEST(SampleAllocator, ASampleGoesBackOnItsLastReleaseAndWaitersWake) {
    ComPtr<IMemAllocator> allocator = Make(1, 16);
    ComPtr<IMediaSample> sample;
    EXPECT_EQ(VFW_E_NOT_COMMITTED, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
    ASSERT_EQ(S_OK, allocator->Commit());
    ASSERT_EQ(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
    ComPtr<IMediaSample> other;
    EXPECT_EQ(VFW_E_TIMEOUT, allocator->GetBuffer(&other, nullptr, nullptr, AM_GBF_NOWAIT));
    EXPECT_EQ(nullptr, other.Get());

    // A thread waiting for the one buffer gets it when the holder lets go.
    std::atomic<HRESULT> waited{E_PENDING};
    // E_PENDING marks a call that has not returned. The thread's own pointer lets the buffer go
    // when the lambda ends, so after join it is free for the next part.
    std::thread waiter([&] {
        ComPtr<IMediaSample> got;
        waited = allocator->GetBuffer(&got, nullptr, nullptr, 0);
    });
    // Time for the thread to reach its wait. A slow start cannot fail the check, since waited
    // still holds E_PENDING then.
    Sleep(50);
    EXPECT_EQ(waited, E_PENDING);
    sample->AddRef();
    sample->Release();  // not the last
    Sleep(50);
    EXPECT_EQ(waited, E_PENDING);
    sample.Reset();
    waiter.join();
    EXPECT_EQ(waited, S_OK);

    // And a thread waiting while the allocator is decommitted gives up.
    ASSERT_EQ(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
    std::thread giveUp([&] {
        ComPtr<IMediaSample> got;
        waited = allocator->GetBuffer(&got, nullptr, nullptr, 0);
    });
    Sleep(50);
    // The only sample is still out, so nothing but Decommit can wake the waiter; without that,
    // join would hang.
    ASSERT_EQ(S_OK, allocator->Decommit());
    giveUp.join();
    EXPECT_EQ(waited, VFW_E_NOT_COMMITTED);
    // A sample out keeps the allocator: it is deleted when the sample goes back.
    EXPECT_EQ(1u, allocator.Reset());
    // The sample still out accounts for the one reference above; its last Release ends both
    // objects.
    EXPECT_EQ(0u, sample.Reset());
}

TEST(SampleAllocator, SamplesKeepWhatIsSetUntilTheyAreHandedOutAgain) {
    ComPtr<IMemAllocator> allocator = Make(1, 32);
    ASSERT_EQ(S_OK, allocator->Commit());
    ComPtr<IMediaSample> sample;
    ASSERT_EQ(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
    REFERENCE_TIME start = 0, stop = 0;
    EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, sample->GetTime(&start, &stop));
    REFERENCE_TIME s = 44, e = 76;
    ASSERT_EQ(S_OK, sample->SetTime(&s, &e));
    EXPECT_EQ(S_OK, sample->GetTime(&start, &stop));
    EXPECT_EQ(start, 44);
    EXPECT_EQ(stop, 76);
    // Without a stop time GetTime reports start + 1, here 44 + 1 = 45, under a success code other
    // than S_OK.
    ASSERT_EQ(S_OK, sample->SetTime(&s, nullptr));
    EXPECT_EQ(VFW_S_NO_STOP_TIME, sample->GetTime(&start, &stop));
    EXPECT_EQ(stop, 45);
    EXPECT_EQ(VFW_E_BUFFER_OVERFLOW, sample->SetActualDataLength(33));
    EXPECT_EQ(VFW_E_BUFFER_OVERFLOW, sample->SetActualDataLength(-1));
    ASSERT_EQ(S_OK, sample->SetActualDataLength(10));
    EXPECT_EQ(sample->GetActualDataLength(), 10);
    ASSERT_EQ(S_OK, sample->SetSyncPoint(TRUE));
    ASSERT_EQ(S_OK, sample->SetDiscontinuity(TRUE));
    // A non-null value that is never followed: it proves that GetMediaType clears the pointer when
    // there is no type.
    AM_MEDIA_TYPE* type = reinterpret_cast<AM_MEDIA_TYPE*>(1);
    EXPECT_EQ(S_FALSE, sample->GetMediaType(&type));
    EXPECT_EQ(nullptr, type);
    AM_MEDIA_TYPE stream{};
    stream.majortype = MEDIATYPE_Stream;
    ASSERT_EQ(S_OK, sample->SetMediaType(&stream));
    ASSERT_EQ(S_OK, sample->GetMediaType(&type));
    EXPECT_EQ(type->majortype, MEDIATYPE_Stream);
    DeleteMediaType(type);

    // With a single buffer the next GetBuffer has to hand out the same one, so anything left from
    // before would show below. The data length goes from 10 back to the full 32.
    sample.Reset();
    ASSERT_EQ(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
    EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, sample->GetTime(&start, &stop));
    EXPECT_EQ(S_FALSE, sample->IsSyncPoint());
    EXPECT_EQ(S_FALSE, sample->IsDiscontinuity());
    EXPECT_EQ(sample->GetActualDataLength(), 32);
    EXPECT_EQ(S_FALSE, sample->GetMediaType(&type));
    // Only its own samples go back to it (the pointer is only compared, never used).
    int notASample = 0;
    EXPECT_EQ(E_INVALIDARG, allocator->ReleaseBuffer(reinterpret_cast<IMediaSample*>(&notASample)));
}

}  // namespace
