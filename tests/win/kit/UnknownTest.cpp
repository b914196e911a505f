// Reference counting, interface identity, aggregation, and that a filter goes away with its
// last reference even after it has streamed.
#include <gtest/gtest.h>

#include "kit/Unknown.h"
#include "tests/win/kit/KitChain.h"

namespace {

using namespace kit_fakes;

// An outer object aggregating a kit filter: it answers IUnknown itself and passes every other
// request to the inner object, which it owns through its non-delegating IUnknown.
class Outer final : public IUnknown {
public:
    explicit Outer(bool* innerDestroyed) {
        auto* filter = new InvertFilter(this, true, innerDestroyed);
        filter->NonDelegatingQueryInterface(IID_IUnknown,
                                            reinterpret_cast<void**>(m_inner.GetAddressOf()));
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return m_inner->QueryInterface(riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_ref; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG ref = --m_ref;
        if (ref == 0) {
            m_ref = 1;  // the inner object's teardown may call back
            m_inner.Reset();
            delete this;
        }
        return ref;
    }
    ULONG Refs() const { return m_ref; }

private:
    ULONG m_ref = 0;
    ComPtr<IUnknown> m_inner;  // the inner object's non-delegating IUnknown
};

TEST(CUnknownTest, CountsAndIdentityOfAPlainFilter) {
    ComInit com;
    const LONG before = CUnknown::ObjectsActive();
    bool destroyed = false;
    {
        ComPtr<IBaseFilter> filter = new InvertFilter(nullptr, true, &destroyed);
        EXPECT_EQ(2u, filter->AddRef());
        EXPECT_EQ(1u, filter->Release());

        ComPtr<IUnknown> identity;
        ASSERT_EQ(S_OK, filter.As(&identity));
        for (const IID* iid : {&IID_IBaseFilter, &IID_IMediaFilter, &IID_IPersist,
                               &IID_IAMovieSetup, &IID_IUnknown}) {
            ComPtr<IUnknown> asked;
            ASSERT_EQ(S_OK,
                      filter->QueryInterface(*iid, reinterpret_cast<void**>(asked.GetAddressOf())));
            ComPtr<IUnknown> back;
            ASSERT_EQ(S_OK, asked.As(&back));
            EXPECT_EQ(identity.Get(), back.Get()) << "every interface leads to one IUnknown";
        }
        void* none = reinterpret_cast<void*>(1);
        EXPECT_EQ(E_NOINTERFACE, filter->QueryInterface(IID_IMemInputPin, &none));
        EXPECT_EQ(nullptr, none);
        EXPECT_EQ(E_POINTER, filter->QueryInterface(IID_IBaseFilter, nullptr));
        EXPECT_FALSE(destroyed);
    }
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(before, CUnknown::ObjectsActive()) << "pins and helpers went with the filter";
}

// Pins and enumerators hold the filter, not themselves: the filter outlives the last
// reference on it as long as one of theirs is held.
TEST(CUnknownTest, PinsAndEnumeratorsKeepTheFilterAlive) {
    ComInit com;
    bool destroyed = false;
    ComPtr<IBaseFilter> filter = new InvertFilter(nullptr, true, &destroyed);
    ComPtr<IPin> in;
    ASSERT_EQ(S_OK, filter->FindPin(L"In", &in));
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(S_OK, filter->EnumPins(&pins));
    ComPtr<IMemInputPin> transport;
    ASSERT_EQ(S_OK, in.As(&transport));
    ComPtr<IPin> back;
    ASSERT_EQ(S_OK, transport.As(&back));
    EXPECT_EQ(in.Get(), back.Get());

    filter.Reset();
    in.Reset();
    back.Reset();
    EXPECT_FALSE(destroyed);
    transport.Reset();
    EXPECT_FALSE(destroyed);
    pins.Reset();
    EXPECT_TRUE(destroyed);
}

TEST(CUnknownTest, AggregatedFilterCountsOnTheOuterObject) {
    ComInit com;
    bool innerDestroyed = false;
    auto* outer = new Outer(&innerDestroyed);
    ComPtr<IUnknown> outerRef = outer;
    ASSERT_EQ(1u, outer->Refs());

    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, outerRef.As(&filter));
    EXPECT_EQ(2u, outer->Refs()) << "the inner interface is counted on the outer object";

    ComPtr<IUnknown> fromInner;
    ASSERT_EQ(S_OK, filter.As(&fromInner));
    EXPECT_EQ(static_cast<IUnknown*>(outer), fromInner.Get())
        << "IUnknown from inside is the outer's";

    ComPtr<IPin> out;
    ASSERT_EQ(S_OK, filter->FindPin(L"Out", &out));
    EXPECT_EQ(4u, outer->Refs()) << "a pin holds the outer object";
    ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(S_OK, out.As(&seeking));
    EXPECT_EQ(5u, outer->Refs());

    seeking.Reset();
    out.Reset();
    fromInner.Reset();
    filter.Reset();
    EXPECT_EQ(1u, outer->Refs());
    EXPECT_FALSE(innerDestroyed);
    outerRef.Reset();
    EXPECT_TRUE(innerDestroyed);
}

// A filter that has been connected on both sides, run and fed is gone once the graph has
// disconnected it and let go: no reference leaks through a sample, an allocator or a pin.
TEST(CUnknownTest, StreamedFilterIsDestroyedWhenReleased) {
    const LONG before = CUnknown::ObjectsActive();
    {
        Chain chain;
        chain.up->useReceiversAllocator = false;
        ASSERT_EQ(S_OK, chain.ConnectInput());
        ASSERT_EQ(S_OK, chain.ConnectOutput());
        ASSERT_EQ(S_OK, chain.filter->Run(0));
        for (BYTE i = 0; i < 3; ++i) {
            ComPtr<IMediaSample> sample = chain.up->FilledSample(i);
            ASSERT_TRUE(sample);
            ASSERT_EQ(S_OK, chain.up->Downstream()->Receive(sample.Get()));
        }
        ASSERT_EQ(S_OK, chain.In()->EndOfStream());
        ASSERT_EQ(S_OK, chain.filter->Stop());
        chain.Unplug();
        chain.down->ForgetSample();
        chain.filterRef.Reset();
        EXPECT_TRUE(chain.destroyed);
        EXPECT_EQ(1u, chain.up->Refs()) << "the filter let go of its upstream peer";
        EXPECT_EQ(1u, chain.down->Refs()) << "the filter let go of its downstream peer";
        EXPECT_EQ(2u, chain.upAlloc->Refs())
            << "only the test and the upstream fake hold the allocator";
    }
    EXPECT_EQ(before, CUnknown::ObjectsActive());
}

}  // namespace
