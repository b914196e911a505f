// COM's rule for out pointers, over every filter built on the kit: a call that fails, and
// an enumerator's Next that returns fewer items than asked, leaves each pointer it does not
// hand out NULL, whatever the caller had put there. Each out pointer is filled with a
// sentinel first. The exceptions, by their contracts:
//   - IAsyncReader::WaitForNext hands back the sample and cookie of a request whose read
//     failed, so the caller gets its buffer back (checked with the reader's reads).
//   - Calls whose out pointer is itself NULL (E_POINTER) have nowhere to write.
//   - Successes that hand out nothing (GetSyncSource with no clock, QueryFilterInfo out of a
//     graph, a sample's GetMediaType with no type) give NULL: checked here too.
//   - IMediaSeeking and ALLOCATOR_PROPERTIES outs are values, not pointers: left alone.
#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "filter/InplaceTransformFilter.h"
#include "kit/MediaType.h"
#include "stillsource/StillSourceFilter.h"
#include "tests/win/kit/KitChain.h"
#include "tests/win/support/Media.h"
#include "tests/win/urlreader/LoopbackReader.h"
#include "wavdest/SampleAllocator.h"
#include "wavdest/WavDestFilter.h"

namespace {

using namespace kit_fakes;

// A pointer value no call hands out; never dereferenced or released.
template <class T>
T* Sentinel() {
    return reinterpret_cast<T*>(static_cast<uintptr_t>(0x5E471E00));
}

ComPtr<IBaseFilter> AsFilter(CUnknown* object) {
    ComPtr<IBaseFilter> filter;
    if (object) {
        EXPECT_EQ(S_OK, object->NonDelegatingQueryInterface(
                            IID_IBaseFilter, reinterpret_cast<void**>(filter.GetAddressOf())));
    }
    return filter;
}

HRESULT Load(IBaseFilter* filter, const std::wstring& name) {
    ComPtr<IFileSourceFilter> file;
    const HRESULT hr = filter->QueryInterface(IID_PPV_ARGS(&file));
    return FAILED(hr) ? hr : file->Load(name.c_str(), nullptr);
}

struct FilterRow {
    const char* what;
    std::function<ComPtr<IBaseFilter>()> make;
};

// The kit's own transform, the four filters built on it, and the sources loaded and not.
// The filters' own constructors and creation functions, as their class factories call them.
ComPtr<IBaseFilter> Mirror() {
    HRESULT hr = S_OK;
    ComPtr<IBaseFilter> filter = AsFilter(new CInplaceTransformFilter(nullptr, &hr));
    EXPECT_EQ(S_OK, hr);
    return filter;
}

ComPtr<IBaseFilter> WavWriter() {
    HRESULT hr = S_OK;
    return AsFilter(CWavDestFilter::CreateInstance(nullptr, &hr));
}

ComPtr<IBaseFilter> StillSource() {
    HRESULT hr = S_OK;
    return AsFilter(CStillSourceFilter::CreateInstance(nullptr, &hr));
}

std::vector<FilterRow> Filters() {
    return {
        {"kit in-place filter", [] { return AsFilter(new InvertFilter(nullptr, true)); }},
        {"mirror filter", Mirror},
        {"WAV writer", WavWriter},
        {"still source, empty", StillSource},
        {"still source, loaded",
         [] {
             ComPtr<IBaseFilter> f = StillSource();
             EXPECT_EQ(S_OK, Load(f.Get(), MediaPathW("still/quad.png")));
             return f;
         }},
        {"URL reader, empty", [] { return NewReader(); }},
        {"URL reader, loaded",
         [] {
             ComPtr<IBaseFilter> f = NewReader();
             EXPECT_EQ(S_OK, Load(f.Get(), LoopbackUrl("/clip.avi")));
             return f;
         }},
    };
}

// Next past the end: the items it had, then NULL in every other slot asked for.
template <class Enum, class Item>
ULONG ExpectNextEmptiesTheRest(Enum* items, std::vector<Item*>& got) {
    constexpr ULONG kAsked = 8;
    got.assign(kAsked, Sentinel<Item>());
    ULONG fetched = 99;
    EXPECT_EQ(S_FALSE, items->Next(kAsked, got.data(), &fetched));
    EXPECT_LT(fetched, kAsked);
    for (ULONG i = 0; i < kAsked; ++i) {
        if (i < fetched)
            EXPECT_TRUE(got[i] && got[i] != Sentinel<Item>()) << "item " << i;
        else
            EXPECT_EQ(nullptr, got[i]) << "slot " << i << " of " << fetched << " fetched";
    }
    Item* one = Sentinel<Item>();
    EXPECT_EQ(S_FALSE, items->Next(1, &one, nullptr)) << "at the end";
    EXPECT_EQ(nullptr, one);
    got.resize(fetched);
    return fetched;
}

void ExpectMediaTypesOutPointers(IPin* pin) {
    IEnumMediaTypes* raw = Sentinel<IEnumMediaTypes>();
    const HRESULT hr = pin->EnumMediaTypes(&raw);
    if (FAILED(hr)) {
        EXPECT_EQ(nullptr, raw) << "EnumMediaTypes failed with " << std::hex << hr;
        return;
    }
    ComPtr<IEnumMediaTypes> types;
    types.Attach(raw);
    std::vector<AM_MEDIA_TYPE*> got;
    ExpectNextEmptiesTheRest(types.Get(), got);
    for (AM_MEDIA_TYPE* mt : got)
        DeleteMediaType(mt);
}

void ExpectAsyncReaderOutPointers(IPin* pin) {
    ComPtr<IAsyncReader> reader;
    if (FAILED(pin->QueryInterface(IID_PPV_ARGS(&reader))))
        return;
    IMediaSample* sample = Sentinel<IMediaSample>();
    DWORD_PTR cookie = 77;
    EXPECT_EQ(VFW_E_TIMEOUT, reader->WaitForNext(0, &sample, &cookie)) << "nothing asked";
    EXPECT_EQ(nullptr, sample);
    EXPECT_EQ(0u, cookie);
}

void ExpectPinOutPointers(IPin* pin) {
    void* none = Sentinel<void>();
    EXPECT_EQ(E_NOINTERFACE, pin->QueryInterface(IID_IReferenceClock, &none));
    EXPECT_EQ(nullptr, none);

    IPin* peer = Sentinel<IPin>();
    EXPECT_EQ(VFW_E_NOT_CONNECTED, pin->ConnectedTo(&peer));
    EXPECT_EQ(nullptr, peer);

    AM_MEDIA_TYPE mt;
    std::memset(&mt, 0x5E, sizeof mt);
    EXPECT_EQ(VFW_E_NOT_CONNECTED, pin->ConnectionMediaType(&mt));
    EXPECT_EQ(nullptr, mt.pbFormat);
    EXPECT_EQ(nullptr, mt.pUnk);
    EXPECT_EQ(0u, mt.cbFormat);

    IPin* internal[2] = {Sentinel<IPin>(), Sentinel<IPin>()};
    ULONG slots = 2;
    EXPECT_TRUE(FAILED(pin->QueryInternalConnections(internal, &slots)));
    EXPECT_EQ(nullptr, internal[0]);
    EXPECT_EQ(nullptr, internal[1]);

    ExpectMediaTypesOutPointers(pin);
    ExpectAsyncReaderOutPointers(pin);
}

void ExpectFilterOutPointers(IBaseFilter* filter) {
    void* none = Sentinel<void>();
    EXPECT_EQ(E_NOINTERFACE, filter->QueryInterface(IID_IMemAllocator, &none));
    EXPECT_EQ(nullptr, none);

    IPin* pin = Sentinel<IPin>();
    EXPECT_EQ(VFW_E_NOT_FOUND, filter->FindPin(L"no such pin", &pin));
    EXPECT_EQ(nullptr, pin);
    pin = Sentinel<IPin>();
    EXPECT_EQ(E_POINTER, filter->FindPin(nullptr, &pin));
    EXPECT_EQ(nullptr, pin);

    LPWSTR vendor = Sentinel<WCHAR>();
    EXPECT_TRUE(FAILED(filter->QueryVendorInfo(&vendor)));
    EXPECT_EQ(nullptr, vendor);

    IReferenceClock* clock = Sentinel<IReferenceClock>();
    EXPECT_EQ(S_OK, filter->GetSyncSource(&clock)) << "no clock is no failure";
    EXPECT_EQ(nullptr, clock);

    FILTER_INFO info;
    info.pGraph = Sentinel<IFilterGraph>();
    EXPECT_EQ(S_OK, filter->QueryFilterInfo(&info));
    EXPECT_EQ(nullptr, info.pGraph) << "in no graph";

    ComPtr<IFileSourceFilter> file;
    if (SUCCEEDED(filter->QueryInterface(IID_PPV_ARGS(&file)))) {
        LPOLESTR name = Sentinel<OLECHAR>();
        AM_MEDIA_TYPE mt;
        std::memset(&mt, 0x5E, sizeof mt);
        const HRESULT hr = file->GetCurFile(&name, &mt);
        if (FAILED(hr)) {
            EXPECT_EQ(nullptr, name);
            EXPECT_EQ(nullptr, mt.pbFormat);
            EXPECT_EQ(nullptr, mt.pUnk);
        } else {
            EXPECT_TRUE(name && name != Sentinel<OLECHAR>());
            CoTaskMemFree(name);
            FreeMediaType(mt);
        }
    }

    IEnumPins* raw = Sentinel<IEnumPins>();
    ASSERT_EQ(S_OK, filter->EnumPins(&raw));
    ComPtr<IEnumPins> pins;
    pins.Attach(raw);
    std::vector<IPin*> got;
    ExpectNextEmptiesTheRest(pins.Get(), got);
    for (IPin* p : got) {
        ComPtr<IPin> held;
        held.Attach(p);
        PIN_INFO pinInfo{};
        ASSERT_EQ(S_OK, p->QueryPinInfo(&pinInfo));
        pinInfo.pFilter->Release();
        SCOPED_TRACE(testing::Message() << "pin " << static_cast<const wchar_t*>(pinInfo.achName));
        ExpectPinOutPointers(p);
    }
}

TEST(OutPointers, FailedCallsAndShortEnumerationsHandBackNullOnEveryFilter) {
    ComInit com;
    for (const FilterRow& row : Filters()) {
        SCOPED_TRACE(row.what);
        const ComPtr<IBaseFilter> filter = row.make();
        ASSERT_TRUE(filter);
        ExpectFilterOutPointers(filter.Get());
    }
}

// A pin set or type list that changed under an enumerator: Next and Clone hand out nothing.
TEST(OutPointers, EnumeratorsOutOfSyncHandBackNull) {
    ComInit com;
    const ComPtr<IBaseFilter> still = StillSource();
    ComPtr<IPin> out;
    ASSERT_EQ(S_OK, still->FindPin(L"Output", &out));
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(S_OK, out->EnumMediaTypes(&types));
    const ComPtr<IBaseFilter> reader = NewReader();
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(S_OK, reader->EnumPins(&pins));

    ASSERT_EQ(S_OK, Load(still.Get(), MediaPathW("still/quad.png")));
    ASSERT_EQ(S_OK, Load(reader.Get(), LoopbackUrl("/clip.avi")));

    AM_MEDIA_TYPE* mts[2] = {Sentinel<AM_MEDIA_TYPE>(), Sentinel<AM_MEDIA_TYPE>()};
    ULONG fetched = 99;
    EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, types->Next(2, mts, &fetched));
    EXPECT_EQ(0u, fetched);
    EXPECT_EQ(nullptr, mts[0]);
    EXPECT_EQ(nullptr, mts[1]);
    IEnumMediaTypes* typesClone = Sentinel<IEnumMediaTypes>();
    EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, types->Clone(&typesClone));
    EXPECT_EQ(nullptr, typesClone);

    IPin* got[2] = {Sentinel<IPin>(), Sentinel<IPin>()};
    fetched = 99;
    EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, pins->Next(2, got, &fetched));
    EXPECT_EQ(0u, fetched);
    EXPECT_EQ(nullptr, got[0]);
    EXPECT_EQ(nullptr, got[1]);
    IEnumPins* pinsClone = Sentinel<IEnumPins>();
    EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, pins->Clone(&pinsClone));
    EXPECT_EQ(nullptr, pinsClone);
}

// An input pin with no allocator yet offers the platform's, and the URL reader falls back
// on it when the one preferred refuses the properties; on a thread without COM it cannot be
// made, and the failure hands back no allocator.
TEST(OutPointers, AnAllocatorThatCannotBeMadeIsHandedBackNull) {
    std::thread([] {
        const ComPtr<IBaseFilter> reader = NewReader();
        ASSERT_EQ(S_OK, Load(reader.Get(), LoopbackUrl("/clip.avi")));
        ComPtr<IMemAllocator> preferred;
        ASSERT_EQ(S_OK, CSampleAllocator::Create(&preferred));
        ALLOCATOR_PROPERTIES props = {1, 4096, 3, 0};  // an alignment it refuses
        IMemAllocator* actual = Sentinel<IMemAllocator>();
        EXPECT_EQ(CO_E_NOTINITIALIZED,
                  AsyncReader(reader.Get())->RequestAllocator(preferred.Get(), &props, &actual));
        EXPECT_EQ(nullptr, actual);

        const ComPtr<IBaseFilter> filters[] = {AsFilter(new InvertFilter(nullptr, true)), Mirror(),
                                               WavWriter()};
        for (const ComPtr<IBaseFilter>& filter : filters) {
            ComPtr<IPin> in;
            ASSERT_EQ(S_OK, filter->FindPin(L"In", &in));
            ComPtr<IMemInputPin> transport;
            ASSERT_EQ(S_OK, in.As(&transport));
            IMemAllocator* allocator = Sentinel<IMemAllocator>();
            EXPECT_EQ(CO_E_NOTINITIALIZED, transport->GetAllocator(&allocator));
            EXPECT_EQ(nullptr, allocator);
        }
    }).join();
}

// The WAV writer's own allocator and its samples.
TEST(OutPointers, TheSampleAllocatorHandsOutNothingWhenItFails) {
    ComPtr<IMemAllocator> allocator;
    ASSERT_EQ(S_OK, CSampleAllocator::Create(&allocator));
    void* none = Sentinel<void>();
    EXPECT_EQ(E_NOINTERFACE, allocator->QueryInterface(IID_IPin, &none));
    EXPECT_EQ(nullptr, none);
    IMediaSample* sample = Sentinel<IMediaSample>();
    EXPECT_EQ(VFW_E_NOT_COMMITTED, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
    EXPECT_EQ(nullptr, sample);

    ALLOCATOR_PROPERTIES props = {1, 64, 1, 0}, actual{};
    ASSERT_EQ(S_OK, allocator->SetProperties(&props, &actual));
    ASSERT_EQ(S_OK, allocator->Commit());
    ComPtr<IMediaSample> held;
    ASSERT_EQ(S_OK, allocator->GetBuffer(&held, nullptr, nullptr, 0));
    sample = Sentinel<IMediaSample>();
    EXPECT_EQ(VFW_E_TIMEOUT, allocator->GetBuffer(&sample, nullptr, nullptr, AM_GBF_NOWAIT));
    EXPECT_EQ(nullptr, sample);

    none = Sentinel<void>();
    EXPECT_EQ(E_NOINTERFACE, held->QueryInterface(IID_IMemAllocator, &none));
    EXPECT_EQ(nullptr, none);
    AM_MEDIA_TYPE* type = Sentinel<AM_MEDIA_TYPE>();
    EXPECT_EQ(S_FALSE, held->GetMediaType(&type)) << "no type attached";
    EXPECT_EQ(nullptr, type);
    held.Reset();
    EXPECT_EQ(S_OK, allocator->Decommit());
}

}  // namespace
