// IEnumPins and IEnumMediaTypes of the kit: counts, the end, Skip, Clone, Reset, and that
// every handed-out reference is the caller's.
#include <gtest/gtest.h>

#include <string>

#include "tests/win/kit/KitChain.h"

namespace {

using namespace kit_fakes;

// Walks the kit's pin and media type enumerators through fetching, skipping, cloning and
// resetting, and checks who owns what they return. The pin test releases each pin by hand and then
// uses the filter's destruction as proof that no reference was left over. The media type test
// makes an enumerator stale by connecting and disconnecting the filter's input, after which only
// Reset brings it back into use. NameOf reads a pin's name for the comparisons.
std::wstring NameOf(IPin* pin) {
    PIN_INFO info;
    if (FAILED(pin->QueryPinInfo(&info)))
        return L"?";
    // QueryPinInfo hands out a reference to the filter; keeping it would hold the filter alive and
    // fail the destruction check at the end of the test.
    if (info.pFilter)
        info.pFilter->Release();
    return info.achName;
}

TEST(CEnumPinsTest, NextSkipResetAndClone) {
    ComInit com;
    bool destroyed = false;
    ComPtr<IBaseFilter> filter = new InvertFilter(nullptr, true, &destroyed);
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(S_OK, filter->EnumPins(&pins));

    IPin* got[3] = {};
    // Starts at a value no call here can return, so a Next that leaves the count unwritten is
    // noticed.
    ULONG fetched = 99;
    ASSERT_EQ(S_OK, pins->Next(1, got, nullptr)) << "one pin needs no count";
    EXPECT_EQ(L"In", NameOf(got[0]));
    got[0]->Release();
    ASSERT_EQ(S_OK, pins->Next(1, got, &fetched));
    EXPECT_EQ(1u, fetched);
    EXPECT_EQ(L"Out", NameOf(got[0]));
    got[0]->Release();
    EXPECT_EQ(S_FALSE, pins->Next(1, got, &fetched));
    EXPECT_EQ(0u, fetched);

    ASSERT_EQ(S_OK, pins->Reset());
    // S_FALSE still comes with two valid pins, and both must be released just as after S_OK.
    EXPECT_EQ(S_FALSE, pins->Next(3, got, &fetched)) << "fewer than asked";
    ASSERT_EQ(2u, fetched);
    EXPECT_EQ(L"In", NameOf(got[0]));
    EXPECT_EQ(L"Out", NameOf(got[1]));
    got[0]->Release();
    got[1]->Release();
    EXPECT_EQ(E_POINTER, pins->Next(2, got, nullptr)) << "more than one pin needs a count";

    ASSERT_EQ(S_OK, pins->Reset());
    // The clone is made at position 1. The original then moves to the end, while the clone must
    // still return the second pin.
    EXPECT_EQ(S_OK, pins->Skip(1));
    ComPtr<IEnumPins> clone;
    ASSERT_EQ(S_OK, pins->Clone(&clone));
    EXPECT_EQ(S_FALSE, pins->Skip(2)) << "past the end";
    EXPECT_EQ(S_FALSE, pins->Next(1, got, &fetched));
    ASSERT_EQ(S_OK, clone->Next(1, got, &fetched)) << "the clone kept its own position";
    EXPECT_EQ(L"Out", NameOf(got[0]));
    got[0]->Release();
    // The clone has reached the end by now, yet skipping nothing succeeds.
    EXPECT_EQ(S_OK, clone->Skip(0));
    EXPECT_EQ(E_POINTER, pins->Clone(nullptr));

    // With these two references dropped the clone is the last holder, so the filter must live
    // exactly as long as it does.
    filter.Reset();
    pins.Reset();
    EXPECT_FALSE(destroyed) << "the clone holds the filter";
    clone.Reset();
    EXPECT_TRUE(destroyed) << "every pin handed out was released";
}

// A pin's own preferred types, as a copy transform's output offers them once its input is
// connected; the set changes with the input, which puts enumerators out of sync.
class TypesFilter : public CTransformFilter {
public:
    TypesFilter() : CTransformFilter(L"TypesFilter", nullptr, GUID_NULL) {}
    HRESULT CheckInputType(const CMediaType*) override { return S_OK; }
    HRESULT CheckTransform(const CMediaType*, const CMediaType*) override { return S_OK; }
    HRESULT GetMediaType(int position, CMediaType* mt) override {
        const GUID* subtypes[] = {&MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB32, &MEDIASUBTYPE_RGB565};
        if (position < 0)
            return E_INVALIDARG;
        // Positions 0 to 2 index the table above; 3 and up end the list.
        if (position >= 3)
            return VFW_S_NO_MORE_ITEMS;
        MakeVideoType(mt, *subtypes[position]);
        return S_OK;
    }
    // The output is never connected in this test, so no buffers have to be sized.
    HRESULT DecideBufferSize(IMemAllocator*, ALLOCATOR_PROPERTIES*) override { return S_OK; }
};

TEST(CEnumMediaTypesTest, NextSkipCloneAndOutOfSync) {
    ComInit com;
    auto* raw = new TypesFilter;
    ComPtr<IBaseFilter> filter = raw;
    ComPtr<FakeUpstreamPin> up = new FakeUpstreamPin;
    up->ownAllocator = new FakeAllocator;
    CMediaType rgb24;
    MakeVideoType(&rgb24, MEDIASUBTYPE_RGB24);

    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(S_OK, raw->GetPin(1)->EnumMediaTypes(&types));
    AM_MEDIA_TYPE* got[4] = {};
    ULONG fetched = 99;
    EXPECT_EQ(S_FALSE, types->Next(1, got, &fetched)) << "nothing before the input is connected";
    EXPECT_EQ(0u, fetched);

    // The enumerator was made before this connection, so it now describes an outdated set of
    // types.
    ASSERT_EQ(S_OK, up->Connect(raw->GetPin(0), &rgb24));
    EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, types->Next(1, got, &fetched));
    EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, types->Skip(1));
    ComPtr<IEnumMediaTypes> clone;
    EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, types->Clone(&clone));
    // Reset takes up the present set and goes back to the first type.
    ASSERT_EQ(S_OK, types->Reset());

    ASSERT_EQ(S_OK, types->Next(2, got, &fetched));
    ASSERT_EQ(2u, fetched);
    EXPECT_EQ(MEDIASUBTYPE_RGB24, got[0]->subtype);
    EXPECT_EQ(MEDIASUBTYPE_RGB32, got[1]->subtype);
    // Frees the format block and the structure itself, since Next allocates both for the caller.
    DeleteMediaType(got[0]);
    DeleteMediaType(got[1]);
    ASSERT_EQ(S_OK, types->Clone(&clone));
    // Two of three types are taken, so this moves to the end and reports the shortfall. The clone
    // stays at position 2 and still has RGB565 to give.
    EXPECT_EQ(S_FALSE, types->Skip(2)) << "one left, two asked";
    EXPECT_EQ(S_FALSE, types->Next(1, got, &fetched));
    EXPECT_EQ(0u, fetched);
    ASSERT_EQ(S_FALSE, clone->Next(4, got, &fetched));
    ASSERT_EQ(1u, fetched);
    EXPECT_EQ(MEDIASUBTYPE_RGB565, got[0]->subtype);
    ASSERT_NE(nullptr, got[0]->pbFormat);
    EXPECT_EQ(sizeof(VIDEOINFOHEADER), got[0]->cbFormat);
    DeleteMediaType(got[0]);
    EXPECT_EQ(E_POINTER, types->Next(2, got, nullptr));

    raw->GetPin(0)->Disconnect();
    up->Disconnect();
    // The clone is already at its end, yet it reports the change and not S_FALSE: being out of
    // date is tested before being exhausted.
    EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, clone->Next(1, got, &fetched));
}

}  // namespace
