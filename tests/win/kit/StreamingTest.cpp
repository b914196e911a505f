// The stream through an in-place filter: which samples pass in each state, and how end of
// stream, flushing and new segments travel downstream.
#include <gtest/gtest.h>

#include "tests/win/kit/KitChain.h"

namespace {

using namespace kit_fakes;

// Pushes samples and stream notifications into a connected filter's input and counts what reaches
// the fake downstream pin. The fixture connects both sides with the filter stopped, so each test
// picks the state itself with Pause or Run. Samples come from the upstream fake and go through
// Receive, then the filter's Transform, then downstream. Flushing and end of stream change what
// Receive answers until a flush has finished or the filter has been stopped and started again.
class StreamingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to be set before connecting, because the allocator is agreed during the connection.
        chain.up->useReceiversAllocator = false;
        ASSERT_EQ(S_OK, chain.ConnectInput());
        ASSERT_EQ(S_OK, chain.ConnectOutput());
        input = chain.up->Downstream();
        ASSERT_NE(nullptr, input);
    }

    // Delivers a fresh upstream sample and returns Receive's answer.
    HRESULT Feed(BYTE first = 0) {
        ComPtr<IMediaSample> sample = chain.up->FilledSample(first);
        // No expectation in these tests uses this code, so a missing buffer cannot pass for an
        // answer from Receive.
        if (!sample)
            return E_UNEXPECTED;
        const HRESULT hr = input->Receive(sample.Get());
        // The downstream fake holds on to the sample it got; letting go returns the buffer to the
        // allocator for the next feed.
        chain.down->ForgetSample();
        return hr;
    }

    Chain chain;
    IMemInputPin* input = nullptr;  // the filter's, held by the upstream fake
};

TEST_F(StreamingTest, ReceiveAnswersByState) {
    chain.upAlloc->Commit();  // a stopped source may still hold buffers
    EXPECT_EQ(VFW_E_WRONG_STATE, Feed()) << "stopped";
    EXPECT_EQ(E_POINTER, input->Receive(nullptr));

    ASSERT_EQ(S_OK, chain.filterRef->Pause());
    EXPECT_EQ(S_OK, Feed()) << "paused";
    ASSERT_EQ(S_OK, chain.filterRef->Run(0));
    EXPECT_EQ(S_OK, Feed()) << "running";

    ASSERT_EQ(S_OK, chain.In()->BeginFlush());
    EXPECT_EQ(S_FALSE, Feed()) << "flushing";
    ASSERT_EQ(S_OK, chain.In()->EndFlush());
    EXPECT_EQ(S_OK, Feed()) << "after the flush";

    ASSERT_EQ(S_OK, chain.In()->EndOfStream());
    EXPECT_EQ(S_FALSE, Feed()) << "after the end of the stream";
    ASSERT_EQ(S_OK, chain.In()->BeginFlush());
    ASSERT_EQ(S_OK, chain.In()->EndFlush());
    EXPECT_EQ(S_OK, Feed()) << "a flush starts a new stream";

    ASSERT_EQ(S_OK, chain.In()->EndOfStream());
    ASSERT_EQ(S_OK, chain.filterRef->Stop());
    ASSERT_EQ(S_OK, chain.filterRef->Run(0));
    EXPECT_EQ(S_OK, Feed()) << "so does stopping";

    // The five are: paused, running, after the first flush, after the second flush, and after the
    // restart. The samples sent while stopped, while flushing and after the end of the stream
    // never reach Transform.
    EXPECT_EQ(5, chain.filter->transforms) << "only accepted samples are transformed";
    EXPECT_EQ(5, chain.down->receives);
}

TEST_F(StreamingTest, NotificationsTravelDownstream) {
    ASSERT_EQ(S_OK, chain.filterRef->Run(0));
    ASSERT_EQ(S_OK, chain.In()->NewSegment(100, 900, 1.5));
    EXPECT_EQ(1, chain.down->newSegments);
    EXPECT_EQ(100, chain.down->segmentStart);
    EXPECT_EQ(900, chain.down->segmentStop);
    EXPECT_EQ(1.5, chain.down->segmentRate);

    ASSERT_EQ(S_OK, chain.In()->BeginFlush());
    EXPECT_EQ(1, chain.down->beginFlushes);
    EXPECT_EQ(0, chain.down->endFlushes);
    EXPECT_EQ(S_FALSE, chain.In()->EndOfStream())
        << "an end during a flush belongs to the old stream";
    EXPECT_EQ(0, chain.down->endOfStreams);
    ASSERT_EQ(S_OK, chain.In()->EndFlush());
    EXPECT_EQ(1, chain.down->endFlushes);

    // Accepted although an end was already sent during the flush: that one was dropped without
    // marking the new stream as ended.
    ASSERT_EQ(S_OK, chain.In()->EndOfStream());
    EXPECT_EQ(1, chain.down->endOfStreams);
    EXPECT_EQ(S_FALSE, chain.In()->EndOfStream()) << "one end per stream";
    EXPECT_EQ(1, chain.down->endOfStreams);

    ASSERT_EQ(S_OK, chain.filterRef->Stop());
    // Stopping clears the ended mark, but a stopped filter refuses the call and passes nothing on,
    // so the count stays at 1.
    EXPECT_EQ(VFW_E_WRONG_STATE, chain.In()->EndOfStream());
    EXPECT_EQ(1, chain.down->endOfStreams);
}

TEST_F(StreamingTest, ReceiveMultipleStopsAtTheFirstRefusal) {
    ASSERT_EQ(S_OK, chain.filterRef->Run(0));
    ComPtr<IMediaSample> a = chain.up->FilledSample(1);
    ComPtr<IMediaSample> b = chain.up->FilledSample(2);
    ASSERT_TRUE(a && b);
    IMediaSample* samples[] = {a.Get(), b.Get()};
    // Starts at a value no call should leave behind, so the check shows that the count was
    // written.
    long processed = -1;
    ASSERT_EQ(S_OK, input->ReceiveMultiple(samples, 2, &processed));
    EXPECT_EQ(2, processed);
    EXPECT_EQ(2, chain.filter->transforms);
    EXPECT_EQ(2, chain.down->receives);

    ASSERT_EQ(S_OK, chain.In()->BeginFlush());
    // The first sample is refused, the second is not tried, and a refused sample does not count as
    // processed.
    EXPECT_EQ(S_FALSE, input->ReceiveMultiple(samples, 2, &processed));
    EXPECT_EQ(0, processed);
    EXPECT_EQ(E_POINTER, input->ReceiveMultiple(samples, 2, nullptr));
    EXPECT_EQ(S_OK, input->ReceiveCanBlock()) << "delivery downstream may block";
}

// Transform's answer decides the sample's fate: delivered, dropped quietly, or dropped with
// the failure going back upstream.
TEST_F(StreamingTest, TransformResultDecidesDelivery) {
    ASSERT_EQ(S_OK, chain.filterRef->Run(0));
    // S_FALSE from Transform turns into S_OK for the sender, because S_FALSE from Receive would
    // tell upstream to stop sending.
    struct Case {
        HRESULT transform, receive;
        int delivered;
    } const cases[] = {{S_OK, S_OK, 1}, {S_FALSE, S_OK, 0}, {E_FAIL, E_FAIL, 0}};
    for (const Case& c : cases) {
        chain.filter->transformResult = c.transform;
        // The counter runs on across the cases, so the difference is compared.
        const int before = chain.down->receives;
        EXPECT_EQ(c.receive, Feed()) << c.transform;
        EXPECT_EQ(c.delivered, chain.down->receives - before) << c.transform;
    }
}

TEST_F(StreamingTest, SamplesAnnouncingAnotherTypeAreRefused) {
    ASSERT_EQ(S_OK, chain.filterRef->Run(0));
    ComPtr<IMediaSample> sample = chain.up->FilledSample(0);
    ASSERT_TRUE(sample);
    ASSERT_EQ(S_OK, sample->SetMediaType(&chain.rgb24));
    EXPECT_EQ(S_OK, input->Receive(sample.Get())) << "the connection's own type";
    chain.down->ForgetSample();
    // The filter could connect with RGB32, but a change of type in mid-stream is refused before
    // Transform runs, which leaves its count at 1.
    ASSERT_EQ(S_OK, sample->SetMediaType(&chain.rgb32));
    EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, input->Receive(sample.Get()));
    EXPECT_EQ(1, chain.filter->transforms);
}

TEST(StreamingWithoutOutputTest, SamplesHaveNowhereToGo) {
    Chain chain;
    chain.up->useReceiversAllocator = false;
    ASSERT_EQ(S_OK, chain.ConnectInput());
    ASSERT_EQ(S_OK, chain.filterRef->Run(0));
    // Buffers are available only from a committed allocator, and the sample has to exist for the
    // refusal to come from Receive.
    chain.upAlloc->Commit();
    ComPtr<IMediaSample> sample = chain.up->FilledSample(0);
    ASSERT_TRUE(sample);
    EXPECT_EQ(VFW_E_NOT_CONNECTED, chain.up->Downstream()->Receive(sample.Get()));
    EXPECT_EQ(0, chain.filter->transforms);
    // With no output connected there is no downstream call that could block.
    EXPECT_EQ(S_FALSE, chain.up->Downstream()->ReceiveCanBlock());
    EXPECT_EQ(S_OK, chain.In()->EndOfStream()) << "nobody downstream to tell";
}

}  // namespace
