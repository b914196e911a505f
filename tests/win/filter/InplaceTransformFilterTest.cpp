// The mirror filter on its own: what construction leaves, its identity towards a graph, the
// input rule with no output connected, and Transform over samples and format blocks that do
// not fit the geometry.
#include "filter/InplaceTransformFilter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <uuids.h>
#include <wrl/client.h>

#include "kit/Unknown.h"
#include "tests/win/support/FakeFilter.h"

using Microsoft::WRL::ComPtr;

namespace {

// While armed, the given nothrow allocation (counted from arming, 1 = the next) fails: the
// filter makes its pins with nothrow new, the test makes the filter itself with plain new.
int g_nothrowFailAt = 0;
// Counts nothrow allocations only while a failure is armed, so those made in between do not shift
// the numbering.
int g_nothrowCount = 0;

// Arms the failure and restarts the count, so 1 means the very next nothrow allocation. Passing 0
// disarms it.
void FailNothrowAllocation(int which) {
    g_nothrowFailAt = which;
    g_nothrowCount = 0;
}

}  // namespace

// Replaces the global nothrow new for the whole test program. Plain new does not come through
// here, so a filter made with plain new is not counted.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    // The test for 0 comes first, so the counter stands still while disarmed. Exactly one
    // allocation fails: with 2 armed, the first call counts to 1 and succeeds, the second reaches
    // 2 and returns null, and the third counts 3 and succeeds again.
    if (g_nothrowFailAt != 0 && ++g_nothrowCount == g_nothrowFailAt)
        return nullptr;
    // malloc(0) may return null, which a caller of nothrow new would take for a failed allocation,
    // so an empty request asks for one byte.
    return std::malloc(size ? size : 1);
}

// The language calls this form only when a constructor throws inside a nothrow new expression. It
// has to match the malloc above.
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

// Owns a filter from its first reference on; its destruction must bring the kit's object
// count back to where it was.
class OwnedFilter {
public:
    // The object count is read in the initialiser list, before the body makes the filter, so it
    // does not include the filter or its pins. The given status goes in as the constructor's
    // in/out argument, which lets a test start from a failure.
    explicit OwnedFilter(HRESULT status) : m_status(status), m_before(CUnknown::ObjectsActive()) {
        m_filter = new (std::nothrow) CInplaceTransformFilter(nullptr, &m_status);
        // The AddRef result is kept for the tests: 1 shows that construction left the count at 0.
        // That same reference is then written straight into m_ref, which does not add another, so
        // m_ref owns exactly one.
        if (m_filter)
            m_firstRef = m_filter->AddRef();
        *m_ref.GetAddressOf() = m_filter;
    }
    ~OwnedFilter() {
        // The raw pointer is cleared before the object it points to goes away. Detach takes the
        // reference out of m_ref so that it is released once, here, where the returned count can
        // be checked. A result other than 0 means that somebody still holds the filter.
        m_filter = nullptr;
        if (m_ref) {
            EXPECT_EQ(0u, m_ref.Detach()->Release());
        }
        EXPECT_EQ(CUnknown::ObjectsActive(), m_before);
    }
    // A copy would share the filter through a second reference, and the first of the two
    // destructors would then see 1 instead of 0 from Release.
    OwnedFilter(const OwnedFilter&) = delete;
    OwnedFilter& operator=(const OwnedFilter&) = delete;

    CInplaceTransformFilter* operator->() const { return m_filter; }
    CInplaceTransformFilter* get() const { return m_filter; }
    IBaseFilter* base() const { return m_ref.Get(); }
    HRESULT status() const { return m_status; }
    ULONG firstRef() const { return m_firstRef; }

private:
    HRESULT m_status;
    const LONG m_before;
    ULONG m_firstRef = 0;
    // Holds no reference. It gives the tests the concrete class, while m_ref keeps the object
    // alive.
    CInplaceTransformFilter* m_filter = nullptr;
    ComPtr<IBaseFilter> m_ref;
};

// Gives "?" when the pin does not answer, so a failure shows up as a mismatch in the comparison
// with the expected name.
std::wstring PinName(IPin* pin) {
    PIN_INFO info = {};
    if (FAILED(pin->QueryPinInfo(&info)))
        return L"?";
    ComPtr<IBaseFilter> owner;
    *owner.GetAddressOf() = info.pFilter;  // adopts QueryPinInfo's reference
    return info.achName;
}

// QueryId hands over a string from the COM task allocator, so the text is copied before that
// string is freed.
std::wstring PinId(IPin* pin) {
    LPWSTR id = nullptr;
    if (FAILED(pin->QueryId(&id)) || !id)
        return L"?";
    std::wstring text = id;
    CoTaskMemFree(id);
    return text;
}

TEST(MirrorFilter, ConstructionGivesNamedPinsAndNoReferenceOfItsOwn) {
    OwnedFilter filter(S_OK);
    ASSERT_NE(filter.get(), nullptr);
    EXPECT_EQ(filter.status(), S_OK);
    EXPECT_EQ(filter.firstRef(), 1u);  // the count was 0 when construction returned
    EXPECT_STREQ(filter->ObjectName(), L"CInplaceTransformFilter");

    ASSERT_EQ(filter->GetPinCount(), 2);
    // The casts tell the filter's own pin classes from the default pins the kit would put in their
    // place.
    auto* in = dynamic_cast<CInplaceTransformInputPin*>(filter->GetPin(0));
    auto* out = dynamic_cast<CInplaceTransformOutputPin*>(filter->GetPin(1));
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(in->ObjectName(), L"CInplaceTransformFilter");
    EXPECT_STREQ(out->ObjectName(), L"CInplaceTransformOutputPin");
    EXPECT_FALSE(in->IsConnected());
    EXPECT_FALSE(out->IsConnected());
    EXPECT_TRUE(filter->ModifiesData());

    // Starts from a value other than GUID_NULL, so the comparison below also proves that
    // GetClassID wrote its result.
    CLSID clsid = CLSID_VideoRenderer;
    EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, GUID_NULL);
    // Each pointer obtained is released at the end of its round. A reference left over would make
    // the final Release in OwnedFilter return more than 0.
    for (REFIID iid : {IID_IBaseFilter, IID_IMediaFilter, IID_IPersist, IID_IAMovieSetup}) {
        ComPtr<IUnknown> itf;
        EXPECT_EQ(filter.base()->QueryInterface(iid, reinterpret_cast<void**>(itf.GetAddressOf())),
                  S_OK);
    }
}

// Walks the pins with the enumerator and looks each one up again by its id. Name and id are the
// same text on these pins, so one expected string serves for both.
TEST(MirrorFilter, PinsAnswerToTheirNamesInOrder) {
    OwnedFilter filter(S_OK);
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(filter.base()->EnumPins(&pins), S_OK);
    const struct {
        const wchar_t* name;
        PIN_DIRECTION direction;
    } expected[] = {{L"In", PINDIR_INPUT}, {L"Out", PINDIR_OUTPUT}};
    for (const auto& e : expected) {
        ComPtr<IPin> pin;
        ASSERT_EQ(pins->Next(1, &pin, nullptr), S_OK) << e.name;
        EXPECT_EQ(PinName(pin.Get()), e.name);
        EXPECT_EQ(PinId(pin.Get()), e.name);
        PIN_DIRECTION direction;
        EXPECT_EQ(pin->QueryDirection(&direction), S_OK);
        EXPECT_EQ(direction, e.direction) << e.name;
        ComPtr<IPin> found;
        EXPECT_EQ(filter.base()->FindPin(e.name, &found), S_OK);
        // Both ways must lead to the same pin object, not just to one with an equal name.
        EXPECT_EQ(found.Get(), pin.Get()) << e.name;
    }
    // Two pins are all there is, so a third request ends the enumeration with S_FALSE. The lookup
    // of "Input" shows that an id must match as a whole: "In" is only its beginning.
    ComPtr<IPin> none;
    EXPECT_EQ(pins->Next(1, &none, nullptr), S_FALSE);
    EXPECT_EQ(filter.base()->FindPin(L"Input", &none), VFW_E_NOT_FOUND);
}

// A status that is already a failure must come out unchanged, and the filter must not make pins of
// its own. The null results of the casts show that the pins present are of other classes.
TEST(MirrorFilter, FailedStatusOnEntryLeavesThePinsToTheKit) {
    OwnedFilter filter(E_FAIL);
    ASSERT_NE(filter.get(), nullptr);
    EXPECT_EQ(filter.status(), E_FAIL);
    // The kit's default pins take the empty places, so the filter still has two.
    ASSERT_EQ(filter->GetPinCount(), 2);
    EXPECT_EQ(dynamic_cast<CInplaceTransformInputPin*>(filter->GetPin(0)), nullptr);
    EXPECT_EQ(dynamic_cast<CInplaceTransformOutputPin*>(filter->GetPin(1)), nullptr);
}

TEST(MirrorFilter, PinThatCannotBeAllocatedIsLeftToTheKit) {
    const struct {
        const char* name;
        int failAt;
        bool ownInput, ownOutput;
    } cases[] = {
        // The output pin comes first; the failure it leaves discards the input pin as well.
        {"output pin", 1, false, false},
        {"input pin", 2, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // OwnedFilter does not fit here: it makes the filter with nothrow new, which would itself
        // be counted as allocation 1 and shift the pins to 2 and 3.
        const LONG before = CUnknown::ObjectsActive();
        HRESULT status = S_OK;
        // Armed for the constructor alone. Disarming straight afterwards keeps the later
        // GetPinCount and GetPin calls out of the count.
        FailNothrowAllocation(c.failAt);
        auto* filter = new CInplaceTransformFilter(nullptr, &status);
        FailNothrowAllocation(0);
        EXPECT_EQ(status, E_OUTOFMEMORY);
        // Assigning the raw pointer adds the filter's first reference, so the Release below has to
        // bring the count to 0.
        ComPtr<IBaseFilter> ref = filter;
        ASSERT_EQ(filter->GetPinCount(), 2);
        EXPECT_EQ(dynamic_cast<CInplaceTransformInputPin*>(filter->GetPin(0)) != nullptr,
                  c.ownInput);
        EXPECT_EQ(dynamic_cast<CInplaceTransformOutputPin*>(filter->GetPin(1)) != nullptr,
                  c.ownOutput);
        EXPECT_NE(filter->GetPin(0), nullptr);
        EXPECT_NE(filter->GetPin(1), nullptr);
        filter = nullptr;
        EXPECT_EQ(0u, ref.Detach()->Release());
        EXPECT_EQ(CUnknown::ObjectsActive(), before);
    }
}

// A positive height describes a bottom-up picture, a negative one a top-down picture. All fields
// not set here stay zero.
VIDEOINFOHEADER VideoInfo(LONG width, LONG height, WORD bitCount) {
    VIDEOINFOHEADER vih = {};
    vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih.bmiHeader.biWidth = width;
    vih.bmiHeader.biHeight = height;
    vih.bmiHeader.biPlanes = 1;
    vih.bmiHeader.biBitCount = bitCount;
    vih.bmiHeader.biCompression = BI_RGB;
    return vih;
}

// A media type over a format block of the given bytes (the kit copies it).
HRESULT MakeType(CMediaType* mt, const GUID& major, const GUID& subtype, const GUID& format,
                 const void* block, ULONG cb) {
    // Clears what an earlier use left behind. With cb 0 the type keeps no format block at all,
    // which the tests use as a case of its own.
    mt->Reset();
    mt->majortype = major;
    mt->subtype = subtype;
    mt->formattype = format;
    mt->bFixedSizeSamples = TRUE;
    return cb ? mt->SetFormat(block, cb) : S_OK;
}

const GUID kYUY2 = {0x32595559, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

TEST(MirrorFilter, InputRuleWithoutOutputConnection) {
    OwnedFilter filter(S_OK);
    // One 24-bit header serves every case. The RGB8 and RGB32 rows carry it too and are still
    // expected to pass, since only the three GUIDs decide.
    const VIDEOINFOHEADER vih = VideoInfo(320, 240, 24);
    const struct {
        const char* name;
        // The expected codes show two stages. A wrong major type or subtype gives E_FAIL, while an
        // accepted pair with another format type gives E_INVALIDARG.
        GUID major, subtype, format;
        ULONG cbFormat;
        HRESULT expected;
    } cases[] = {
        {"RGB24", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, sizeof vih, S_OK},
        {"RGB32", MEDIATYPE_Video, MEDIASUBTYPE_RGB32, FORMAT_VideoInfo, sizeof vih, S_OK},
        {"RGB555", MEDIATYPE_Video, MEDIASUBTYPE_RGB555, FORMAT_VideoInfo, sizeof vih, S_OK},
        {"RGB565", MEDIATYPE_Video, MEDIASUBTYPE_RGB565, FORMAT_VideoInfo, sizeof vih, S_OK},
        {"RGB8", MEDIATYPE_Video, MEDIASUBTYPE_RGB8, FORMAT_VideoInfo, sizeof vih, S_OK},
        // The format block itself is not examined.
        {"RGB24 without a block", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 0, S_OK},
        {"RGB24 in VideoInfo2", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo2, sizeof vih,
         E_INVALIDARG},
        {"RGB8 without a format", MEDIATYPE_Video, MEDIASUBTYPE_RGB8, GUID_NULL, 0, E_INVALIDARG},
        {"YUY2", MEDIATYPE_Video, kYUY2, FORMAT_VideoInfo, sizeof vih, E_FAIL},
        {"RGB4", MEDIATYPE_Video, MEDIASUBTYPE_RGB4, FORMAT_VideoInfo, sizeof vih, E_FAIL},
        {"RGB1", MEDIATYPE_Video, MEDIASUBTYPE_RGB1, FORMAT_VideoInfo, sizeof vih, E_FAIL},
        {"ARGB32", MEDIATYPE_Video, MEDIASUBTYPE_ARGB32, FORMAT_VideoInfo, sizeof vih, E_FAIL},
        {"audio", MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, sizeof vih, E_FAIL},
        {"RGB24 as a stream", MEDIATYPE_Stream, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, sizeof vih,
         E_FAIL},
    };
    IPin* in = filter->GetPin(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMediaType mt;
        ASSERT_EQ(MakeType(&mt, c.major, c.subtype, c.format, &vih, c.cbFormat), S_OK);
        // The filter keeps the exact error code, whereas QueryAccept below turns both kinds of
        // refusal into S_FALSE.
        EXPECT_EQ(filter->CheckInputType(&mt), c.expected);
        // The pins apply the same rule for a peer that asks.
        EXPECT_EQ(in->QueryAccept(&mt), c.expected == S_OK ? S_OK : S_FALSE);
        EXPECT_EQ(filter->GetPin(1)->QueryAccept(&mt), c.expected == S_OK ? S_OK : S_FALSE);
    }
}

// A sample over a caller's buffer, reporting the size and data length it is given.
class TestSample : public IMediaSample {
public:
    // Size and data length are separate so that a sample can report less data than its buffer
    // holds. A failing pointerResult makes GetPointer refuse although the buffer exists.
    TestSample(BYTE* data, long size, long actual, HRESULT pointerResult = S_OK)
        : m_data(data), m_size(size), m_actual(actual), m_pointerResult(pointerResult) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        // No other interface is offered, so the code under test has to manage with plain
        // IMediaSample.
        if (iid != IID_IUnknown && iid != IID_IMediaSample)
            return E_NOINTERFACE;
        *ppv = static_cast<IMediaSample*>(this);
        AddRef();
        return S_OK;
    }
    // Only counts. It starts at 1 for the test's own hold, so a value of 1 after Transform means
    // that no reference was kept.
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override { return --m_refs; }  // lives on the stack
    STDMETHODIMP GetPointer(BYTE** ppBuffer) override {
        // Counted before the result is decided, so refused calls show up as well. A refusal leaves
        // the caller's pointer untouched.
        ++pointerCalls;
        if (FAILED(m_pointerResult))
            return m_pointerResult;
        *ppBuffer = m_data;
        return S_OK;
    }
    STDMETHODIMP_(long) GetSize() override { return m_size; }
    STDMETHODIMP GetTime(REFERENCE_TIME*, REFERENCE_TIME*) override {
        return VFW_E_SAMPLE_TIME_NOT_SET;
    }
    STDMETHODIMP SetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return E_NOTIMPL; }
    STDMETHODIMP IsSyncPoint() override { return S_OK; }
    STDMETHODIMP SetSyncPoint(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP IsPreroll() override { return S_FALSE; }
    STDMETHODIMP SetPreroll(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP_(long) GetActualDataLength() override { return m_actual; }
    STDMETHODIMP SetActualDataLength(long) override { return E_NOTIMPL; }
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** ppMediaType) override {
        *ppMediaType = nullptr;
        // S_FALSE with a null type is how a sample says that its format has not changed since the
        // connection or the last change.
        return S_FALSE;
    }
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP IsDiscontinuity() override { return S_FALSE; }
    STDMETHODIMP SetDiscontinuity(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetMediaTime(LONGLONG*, LONGLONG*) override { return VFW_E_MEDIA_TIME_NOT_SET; }
    STDMETHODIMP SetMediaTime(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }

    int pointerCalls = 0;
    ULONG m_refs = 1;

private:
    BYTE* m_data;
    long m_size;
    long m_actual;
    HRESULT m_pointerResult;
};

// A buffer of `rows` rows of 4 bytes (3 pixels at 8 bits), row r filled with r + 1, and 8
// guard bytes after the part the sample reports.
std::vector<BYTE> Rows(size_t bytes) {
    // Byte i gets i / 4 + 1: bytes 0 to 3 hold 1 and bytes 20 to 23 hold 6. With 18 bytes, the
    // last two hold 5 and form an incomplete row.
    std::vector<BYTE> buffer(bytes + 8, 0xEE);
    for (size_t i = 0; i < bytes; ++i)
        buffer[i] = static_cast<BYTE>(i / 4 + 1);
    return buffer;
}

// The row number each whole row of the first `bytes` bytes holds now.
std::vector<int> RowsOf(const std::vector<BYTE>& buffer, size_t bytes) {
    std::vector<int> rows;
    // Reads the first byte of each complete row and skips a remainder. For 18 bytes the starts are
    // 0, 4, 8 and 12, because a row at 16 would need 20 bytes.
    for (size_t start = 0; start + 4 <= bytes; start += 4)
        rows.push_back(buffer[start] - 1);
    return rows;
}

// The expected rows follow from n, the smaller of the frame height and the whole rows in the data:
// row n - 1 - i is copied over row i for the first n / 2 rows. 24 bytes give n = 6 and 5 4 3 3 4
// 5. 20 bytes give n = 5, so row 0 takes row 4, row 1 takes row 3, the middle row stays and row 5
// is not touched.
TEST(MirrorFilter, TransformKeepsInsideTheSampleAndTheFormatBlock) {
    const VIDEOINFOHEADER vih6 = VideoInfo(3, 6, 8);
    const VIDEOINFOHEADER topDown = VideoInfo(3, -6, 8);
    const struct {
        const char* name;
        const VIDEOINFOHEADER* vih;
        ULONG cbFormat;
        long size, actual;
        std::vector<int> rowsAfter;
    } cases[] = {
        {"whole frame", &vih6, sizeof vih6, 24, 24, {5, 4, 3, 3, 4, 5}},
        {"buffer larger than the frame", &vih6, sizeof vih6, 30, 30, {5, 4, 3, 3, 4, 5, 6}},
        {"four rows in the buffer", &vih6, sizeof vih6, 18, 18, {3, 2, 2, 3}},
        {"five rows of data in a whole buffer", &vih6, sizeof vih6, 24, 20, {4, 3, 2, 3, 4, 5}},
        {"one row", &vih6, sizeof vih6, 6, 6, {0}},
        {"no data", &vih6, sizeof vih6, 24, 0, {0, 1, 2, 3, 4, 5}},
        {"format block one byte short", &vih6, sizeof vih6 - 1, 24, 24, {0, 1, 2, 3, 4, 5}},
        {"no format block", &vih6, 0, 24, 24, {0, 1, 2, 3, 4, 5}},
        {"top-down frame", &topDown, sizeof topDown, 24, 24, {0, 1, 2, 3, 4, 5}},
    };
    // Made outside the inner block so that it outlives the filter. Its last Release, after the
    // block, shows that the filter's pin left no reference on its peer.
    ComPtr<FakeFilter> upstream = FakeFilter::Create(GUID_NULL, {PINDIR_OUTPUT});
    {
        OwnedFilter filter(S_OK);
        IPin* in = filter->GetPin(0);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            CMediaType mt;
            ASSERT_EQ(MakeType(&mt, MEDIATYPE_Video, MEDIASUBTYPE_RGB8, FORMAT_VideoInfo, c.vih,
                               c.cbFormat),
                      S_OK);
            // Connects the input pin directly, with no graph, so that Transform has a media type
            // to work from. Types with a short or absent format block connect as well, as the
            // input rule does not look at the block.
            ASSERT_EQ(in->ReceiveConnection(upstream->Pin(0), &mt), S_OK);
            std::vector<BYTE> buffer = Rows(static_cast<size_t>(c.size));
            TestSample sample(buffer.data(), c.size, c.actual);
            // Cases that leave the picture alone must also report S_OK: being unable to mirror a
            // frame is not an error.
            EXPECT_EQ(filter->Transform(&sample), S_OK);
            EXPECT_EQ(RowsOf(buffer, static_cast<size_t>(c.size)), c.rowsAfter);
            // The guard bytes lie beyond the size the sample reports, so a change in them means a
            // write past its end.
            EXPECT_EQ(std::vector<BYTE>(buffer.end() - 8, buffer.end()), std::vector<BYTE>(8, 0xEE))
                << "written past the sample";
            EXPECT_EQ(sample.m_refs, 1u);
            // Frees the pin so that the next case can connect it with its own type.
            EXPECT_EQ(in->Disconnect(), S_OK);
        }
    }
    EXPECT_EQ(0u, upstream.Detach()->Release());
}

TEST(MirrorFilter, FailingGetPointerIsReturnedAsItIs) {
    ComPtr<FakeFilter> upstream = FakeFilter::Create(GUID_NULL, {PINDIR_OUTPUT});
    {
        OwnedFilter filter(S_OK);
        const VIDEOINFOHEADER vih = VideoInfo(3, 6, 8);
        CMediaType mt;
        ASSERT_EQ(
            MakeType(&mt, MEDIATYPE_Video, MEDIASUBTYPE_RGB8, FORMAT_VideoInfo, &vih, sizeof vih),
            S_OK);
        ASSERT_EQ(filter->GetPin(0)->ReceiveConnection(upstream->Pin(0), &mt), S_OK);
        std::vector<BYTE> buffer = Rows(24);
        const std::vector<BYTE> before = buffer;
        // The connection and the buffer are both usable, so the refused pointer is the only reason
        // left for Transform to fail.
        TestSample sample(buffer.data(), 24, 24, VFW_E_BUFFER_NOTSET);
        EXPECT_EQ(filter->Transform(&sample), VFW_E_BUFFER_NOTSET);
        // One call means that the filter gave up at the first refusal and did not try again.
        EXPECT_EQ(sample.pointerCalls, 1);
        EXPECT_EQ(buffer, before);
        EXPECT_EQ(filter->GetPin(0)->Disconnect(), S_OK);
    }
    EXPECT_EQ(0u, upstream.Detach()->Release());
}

}  // namespace
