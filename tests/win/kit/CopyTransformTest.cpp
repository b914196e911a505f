// CTransformFilter, the copy transform: output types follow the input, each sample is
// transformed into a fresh downstream buffer that carries the input's times and flags.
#include <gtest/gtest.h>

#include <algorithm>

#include "kit/TransformPins.h"
#include "tests/win/kit/KitChain.h"

namespace {

using namespace kit_fakes;

// Inverts each byte of a sample into a second buffer, and uses that to test how the copy transform
// picks output types, sizes buffers and delivers. The input type is settled first: GetMediaType
// offers it on the output, CheckTransform accepts nothing else there, and DecideBufferSize takes
// the buffer size from it. So the input must be connected before the output. CopyChain places the
// filter between two fake pins and takes the connections apart at the end.
class CopyInvertFilter : public CTransformFilter {
public:
    CopyInvertFilter() : CTransformFilter(L"CopyInvertFilter", nullptr, GUID_NULL) {}

    HRESULT CheckInputType(const CMediaType* mt) override {
        return mt->majortype == MEDIATYPE_Video && mt->subtype == MEDIASUBTYPE_RGB24
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
        return *in == *out ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int position, CMediaType* mt) override {
        // Position 0 is the single type on offer; 1 and up end the list, and a negative position
        // is an error rather than an end.
        if (position < 0)
            return E_INVALIDARG;
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        return mt->Set(InputPin()->CurrentMediaType());
    }
    HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override {
        // Starts from the properties passed in and only raises them, so a larger request survives:
        // 1 buffer becomes 2, while 3 stays 3.
        ALLOCATOR_PROPERTIES wanted = *props;
        wanted.cBuffers = std::max(wanted.cBuffers, 2L);
        wanted.cbBuffer = std::max(wanted.cbBuffer,
                                   static_cast<long>(InputPin()->CurrentMediaType().lSampleSize));
        wanted.cbAlign = std::max(wanted.cbAlign, 1L);
        ALLOCATOR_PROPERTIES actual;
        return alloc->SetProperties(&wanted, &actual);
    }
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override {
        ++transforms;
        BYTE* from = nullptr;
        BYTE* to = nullptr;
        in->GetPointer(&from);
        out->GetPointer(&to);
        // Bounded by the bytes present in the input and by the room in the output, so neither
        // buffer is overrun. With 96 bytes in and a 40-byte output only 40 would be written.
        const long length = std::min(in->GetActualDataLength(), out->GetSize());
        for (long i = 0; i < length; ++i)
            to[i] = static_cast<BYTE>(~from[i]);
        // Downstream reads the length from the sample, so it has to match what was written.
        return out->SetActualDataLength(length);
    }
    int transforms = 0;
};

// The filter is held twice: the plain pointer reaches the derived class's members, and the ComPtr
// owns the reference. filterRef is initialised from filter, so filter must stay declared before
// it.
struct CopyChain {
    CopyChain() : filter(new CopyInvertFilter), filterRef(filter) {
        up = new FakeUpstreamPin;
        up->ownAllocator = new FakeAllocator;
        up->useReceiversAllocator = false;
        // One buffer of 96 bytes, alignment 1, no prefix.
        up->request = ALLOCATOR_PROPERTIES{1, 96, 1, 0};
        down = new FakeDownstreamPin;
        down->ownAllocator = new FakeAllocator;
        MakeVideoType(&rgb24, MEDIASUBTYPE_RGB24);
    }
    ~CopyChain() {
        filter->Stop();
        // A test that fails early may leave a side unconnected, so each is asked for its peer
        // first. Both ends are disconnected because IPin::Disconnect undoes only the pin it is
        // called on.
        if (up->Peer()) {
            filter->GetPin(0)->Disconnect();
            up->Disconnect();
        }
        if (down->Peer()) {
            filter->GetPin(1)->Disconnect();
            down->Disconnect();
        }
    }
    // First member, so COM is initialised before the filter is made and shut down after the last
    // reference below is released.
    ComInit com;
    CopyInvertFilter* filter;
    ComPtr<IBaseFilter> filterRef;
    ComPtr<FakeUpstreamPin> up;
    ComPtr<FakeDownstreamPin> down;
    CMediaType rgb24;
};

TEST(CTransformFilterTest, OutputTypesFollowTheInput) {
    CopyChain chain;
    CBasePin* out = chain.filter->GetPin(1);
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, out->Connect(chain.down.Get(), &chain.rgb24))
        << "no output type before the input has one";
    ASSERT_EQ(S_OK, chain.up->Connect(chain.filter->GetPin(0), &chain.rgb24));
    CMediaType rgb32;
    MakeVideoType(&rgb32, MEDIASUBTYPE_RGB32, 8, 4, 32);
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, out->Connect(chain.down.Get(), &rgb32));
    // Downstream's one type is RGB32, which CheckTransform refuses, so a connection without a
    // given type can only come from the filter's own RGB24.
    chain.down->offered = {&rgb32};
    ASSERT_EQ(S_OK, out->Connect(chain.down.Get(), nullptr)) << "the filter's own proposal";
    EXPECT_TRUE(chain.down->Type() == chain.rgb24);
    EXPECT_EQ(static_cast<IMemAllocator*>(chain.down->ownAllocator.Get()),
              chain.down->NotifiedAllocator())
        << "downstream's allocator is preferred";
    // Two is the floor set in DecideBufferSize.
    EXPECT_EQ(2, chain.down->ownAllocator->props.cBuffers);
    EXPECT_EQ(static_cast<long>(chain.rgb24.lSampleSize), chain.down->ownAllocator->props.cbBuffer);
}

TEST(CTransformFilterTest, EachSampleIsTransformedIntoAFreshBuffer) {
    CopyChain chain;
    ASSERT_EQ(S_OK, chain.up->Connect(chain.filter->GetPin(0), &chain.rgb24));
    ASSERT_EQ(S_OK, chain.filter->GetPin(1)->Connect(chain.down.Get(), &chain.rgb24));
    // Committed by hand, as the upstream side would do, so that a sample can be had while the
    // filter is still stopped.
    chain.up->ownAllocator->Commit();
    ComPtr<IMediaSample> sample = chain.up->FilledSample(10);
    ASSERT_TRUE(sample);
    // A stopped filter refuses the sample before Transform is reached; the same sample is then
    // accepted after Run.
    EXPECT_EQ(VFW_E_WRONG_STATE, chain.up->Downstream()->Receive(sample.Get()));
    EXPECT_EQ(0, chain.filter->transforms);

    ASSERT_EQ(S_OK, chain.filterRef->Run(0));
    EXPECT_TRUE(chain.down->ownAllocator->Committed());
    ASSERT_EQ(S_OK, chain.up->Downstream()->Receive(sample.Get()));
    EXPECT_EQ(1, chain.filter->transforms);
    IMediaSample* delivered = chain.down->LastSample();
    ASSERT_NE(nullptr, delivered);
    EXPECT_NE(sample.Get(), delivered);
    BYTE* in = nullptr;
    BYTE* out = nullptr;
    sample->GetPointer(&in);
    delivered->GetPointer(&out);
    ASSERT_EQ(96, delivered->GetActualDataLength());
    for (long i = 0; i < 96; ++i) {
        // At i = 5 the input byte is 15 and the output byte is 240, its complement within eight
        // bits.
        ASSERT_EQ(static_cast<BYTE>(10 + i), in[i]) << "the input is left alone";
        ASSERT_EQ(static_cast<BYTE>(~(10 + i)), out[i]) << i;
    }
    REFERENCE_TIME start = 0, stop = 0;
    ASSERT_EQ(S_OK, delivered->GetTime(&start, &stop));
    // The fake derives times from the seed: 10 gives 10000 to 10400, so matching values show that
    // they were carried over to the new buffer.
    EXPECT_EQ(10000, start);
    EXPECT_EQ(10400, stop);
    EXPECT_EQ(S_OK, delivered->IsSyncPoint());
    EXPECT_EQ(S_FALSE, delivered->IsDiscontinuity());

    ASSERT_EQ(S_OK, chain.filterRef->Stop());
    EXPECT_FALSE(chain.down->ownAllocator->Committed());
}

}  // namespace
