// Where an in-place filter's samples live: in the upstream's own buffer, handed on downstream
// and transformed there, whenever the allocators allow; otherwise in a copy in a downstream
// buffer, the upstream's buffer left untouched. Cases vary the connection order, who brings
// the allocator, read-only buffers and what downstream takes.
#include <gtest/gtest.h>

#include "tests/win/kit/KitChain.h"

namespace {

using namespace kit_fakes;

// Runs one table of connection setups through the same steps and decides from pointer identity
// whether a sample was passed on or copied. Each case configures the two fakes, connects them in
// the given order and compares the allocators on both sides. It then sends a single sample and
// compares the delivered object and its bytes. The inPlace column is the expected outcome that
// both halves are measured against.
struct Case {
    const char* name;
    bool outputFirst;
    bool upstreamTakesProposal;  // uses the allocator the filter's input offers
    bool readOnly;
    bool modifies;
    bool downstreamTakesForeign;
    ALLOCATOR_PROPERTIES downstreamNeeds;  // cbBuffer 0: states no requirements
    bool inPlace;
};

const ALLOCATOR_PROPERTIES kNone{};
// Asks for 4096 bytes per buffer, more than upstream's buffers hold, so size alone forces the
// copy.
const ALLOCATOR_PROPERTIES kBigBuffers{1, 4096, 1, 0};
// One byte is enough, so only the 16-byte alignment can rule out upstream's buffers. The size is
// not 0, as that would mean that nothing is required.
const ALLOCATOR_PROPERTIES kAligned{1, 1, 16, 0};
// Stated requirements that upstream's buffers already meet, showing that having requirements does
// not by itself force a copy.
const ALLOCATOR_PROPERTIES kModest{1, 128, 1, 0};

// Read-only forces a copy only together with modifies: a filter that merely reads may pass such a
// buffer on. Downstream refusing foreign allocators still allows in place when upstream has taken
// downstream's own allocator, which needs the output to be connected first.
const Case kCases[] = {
    {"input first, upstream's own allocator", false, false, false, true, true, kNone, true},
    {"input first, the filter's proposal", false, true, false, true, true, kNone, true},
    {"input first, requirements met", false, false, false, true, true, kModest, true},
    {"input first, read-only upstream", false, false, true, true, true, kNone, false},
    {"input first, read-only but only read", false, false, true, false, true, kNone, true},
    {"input first, downstream insists on its own", false, false, false, true, false, kNone, false},
    {"input first, downstream needs bigger buffers", false, false, false, true, true, kBigBuffers,
     false},
    {"input first, downstream needs alignment", false, false, false, true, true, kAligned, false},
    {"output first, upstream takes downstream's", true, true, false, true, false, kNone, true},
    {"output first, upstream brings its own", true, false, false, true, true, kNone, true},
    {"output first, read-only upstream", true, false, true, true, true, kNone, false},
    {"output first, read-only on downstream's", true, true, true, true, true, kNone, false},
    {"output first, downstream insists on its own", true, false, false, true, false, kNone, false},
    {"output first, requirements met", true, false, false, true, true, kModest, true},
    {"output first, upstream's buffers too small", true, false, false, true, true, kBigBuffers,
     false},
};

BYTE Expected(bool modifies, long i) {
    // Repeats the fake's fill pattern for seed 7, wrapping at 256. At i = 1 the byte is 8, or 247
    // once inverted.
    const BYTE original = static_cast<BYTE>(7 + i);
    return modifies ? static_cast<BYTE>(~original) : original;
}

TEST(InPlaceAllocatorTest, SameBufferWheneverAllocatorsAllowElseACopy) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Chain chain(c.modifies);
        chain.up->useReceiversAllocator = c.upstreamTakesProposal;
        chain.up->readOnly = c.readOnly;
        chain.down->ownAllocator = chain.downAlloc;
        chain.down->acceptsForeignAllocator = c.downstreamTakesForeign;
        // A size of 0 in the table stands for no stated requirements, so the flag is derived from
        // it.
        chain.down->statesRequirements = c.downstreamNeeds.cbBuffer != 0;
        chain.down->requirements = c.downstreamNeeds;
        if (c.outputFirst) {
            ASSERT_EQ(S_OK, chain.ConnectOutput());
            ASSERT_EQ(S_OK, chain.ConnectInput());
        } else {
            ASSERT_EQ(S_OK, chain.ConnectInput());
            ASSERT_EQ(S_OK, chain.ConnectOutput());
        }
        // Only in this order does the filter know downstream's needs by the time upstream asks.
        // For kNone both values must come through as 0.
        if (c.outputFirst) {
            EXPECT_EQ(c.downstreamNeeds.cbBuffer, chain.up->Requirements().cbBuffer)
                << "upstream learns what downstream needs";
            EXPECT_EQ(c.downstreamNeeds.cbAlign, chain.up->Requirements().cbAlign);
        }
        IMemAllocator* upstream = chain.up->Allocator();
        ASSERT_NE(nullptr, upstream);
        // The same allocator object announced to both sides is what makes passing the buffer on
        // possible.
        EXPECT_EQ(c.inPlace, chain.down->NotifiedAllocator() == upstream);
        EXPECT_EQ(!c.inPlace, chain.filter->UsingDifferentAllocators());
        // Tested only in place, since a copy goes into a downstream buffer that upstream's
        // read-only flag says nothing about.
        if (c.inPlace) {
            EXPECT_EQ(c.readOnly, chain.down->NotifiedReadOnly()) << "read-only travels on";
        }

        ASSERT_EQ(S_OK, chain.filterRef->Run(0));
        ASSERT_EQ(S_OK, upstream->Commit());  // as the source does
        ComPtr<IMediaSample> sample = chain.up->FilledSample(7);
        ASSERT_TRUE(sample);
        // Taken before Receive, because in place the filter works on this very sample and could
        // change its length.
        const long length = sample->GetActualDataLength();
        ASSERT_EQ(S_OK, chain.up->Downstream()->Receive(sample.Get()));

        EXPECT_EQ(1, chain.filter->transforms);
        // Fatal, since the delivered sample is dereferenced below.
        ASSERT_EQ(1, chain.down->receives);
        IMediaSample* delivered = chain.down->LastSample();
        // Compares the sample objects and not their contents, as a copy from a filter that only
        // reads would hold equal bytes.
        EXPECT_EQ(c.inPlace, delivered == sample.Get());
        EXPECT_EQ(delivered, chain.filter->lastTransformed)
            << "the delivered buffer is the transformed one";
        // Fatal too, so that the loop below cannot read beyond a shorter delivered sample.
        ASSERT_EQ(length, delivered->GetActualDataLength());
        BYTE* out = nullptr;
        ASSERT_EQ(S_OK, delivered->GetPointer(&out));
        for (long i = 0; i < length; ++i)
            ASSERT_EQ(Expected(c.modifies, i), out[i]) << "byte " << i;
        // Only a copy has a separate input to compare, and only then do times and flags have to be
        // carried across; in place they belong to the same object.
        if (!c.inPlace) {
            BYTE* in = nullptr;
            ASSERT_EQ(S_OK, sample->GetPointer(&in));
            for (long i = 0; i < length; ++i)
                ASSERT_EQ(static_cast<BYTE>(7 + i), in[i])
                    << "upstream's buffer was written, byte " << i;
            REFERENCE_TIME start = 0, stop = 0;
            ASSERT_EQ(S_OK, delivered->GetTime(&start, &stop));
            // Seed 7 gives a start of 7000 and a stop 400 later.
            EXPECT_EQ(7000, start);
            EXPECT_EQ(7400, stop);
            EXPECT_EQ(S_OK, delivered->IsSyncPoint());
        }
        // The fake and the test both let go of their samples before Stop, so no buffer is still
        // out when the allocators are decommitted.
        chain.down->ForgetSample();
        sample.Reset();
        ASSERT_EQ(S_OK, chain.filterRef->Stop());
    }
}

}  // namespace
