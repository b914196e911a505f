// Media types: what equality compares, deep copies, and who frees the format block and pUnk.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>

#include "kit/MediaType.h"
#include "tests/win/kit/KitFakes.h"

namespace {

using namespace kit_fakes;

// Checks that copying, comparing and releasing media types follow one ownership rule: each type
// owns its format block and one reference on pUnk. A base type is built first, copies are taken
// with Set, CreateMediaType or a move, and the copies are then changed or released while the
// source is compared again. The counting object below makes ownership visible, since its count
// rises and falls with the types that hold it. The last tests cover malformed sources and matching
// against types that leave GUIDs unset.
class CountedUnknown : public FakeUnknown<IUnknown> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
};

struct EqualityCase {
    const char* name;
    std::function<void(CMediaType&)> change;
    bool equal;
};

// Valid only while the type has a format block at least as large as VIDEOINFOHEADER; the pointer
// goes stale once SetFormat replaces that block.
VIDEOINFOHEADER* Vih(CMediaType& mt) { return reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat); }

TEST(CMediaTypeTest, EqualityComparesTypesAndFormatBlockOnly) {
    const EqualityCase cases[] = {
        {"identical copy", [](CMediaType&) {}, true},
        {"major type", [](CMediaType& mt) { mt.majortype = MEDIATYPE_Audio; }, false},
        {"subtype", [](CMediaType& mt) { mt.subtype = MEDIASUBTYPE_RGB32; }, false},
        {"format type", [](CMediaType& mt) { mt.formattype = FORMAT_VideoInfo2; }, false},
        {"one format byte", [](CMediaType& mt) { Vih(mt)->bmiHeader.biHeight = -4; }, false},
        {"last format byte", [](CMediaType& mt) { mt.pbFormat[mt.cbFormat - 1] ^= 1; }, false},
        {"longer block, same prefix",
         [](CMediaType& mt) {
             // The leading bytes equal the original block and the four extra ones are zero, so the
             // length is what has to tell the two types apart.
             BYTE longer[sizeof(VIDEOINFOHEADER) + 4] = {};
             std::memcpy(longer, mt.pbFormat, mt.cbFormat);
             mt.SetFormat(longer, sizeof(longer));
         },
         false},
        {"shorter block", [](CMediaType& mt) { mt.SetFormat(mt.pbFormat, mt.cbFormat - 1); },
         false},
        {"no format block", [](CMediaType& mt) { mt.SetFormat(nullptr, 0); }, false},
        {"sample size and flags",
         [](CMediaType& mt) {
             mt.lSampleSize = 1;
             mt.bFixedSizeSamples = FALSE;
             mt.bTemporalCompression = TRUE;
         },
         true},
    };
    CMediaType base;
    MakeVideoType(&base, MEDIASUBTYPE_RGB24);
    for (const EqualityCase& c : cases) {
        // Each case starts from a fresh copy, so one change cannot carry over into the next.
        CMediaType other;
        ASSERT_EQ(S_OK, other.Set(base));
        c.change(other);
        EXPECT_EQ(c.equal, other == base) << c.name;
        EXPECT_EQ(c.equal, MediaTypesEqual(base, other)) << c.name << " (reversed)";
        EXPECT_NE(c.equal, other != base) << c.name;
    }
    CMediaType noFormatA, noFormatB;
    noFormatA.majortype = noFormatB.majortype = MEDIATYPE_Video;
    EXPECT_TRUE(noFormatA == noFormatB) << "two types without a format block";
}

TEST(CMediaTypeTest, CopiesAreDeepAndOwnTheirReferences) {
    auto* unk = new CountedUnknown;
    ComPtr<IUnknown> unkRef = unk;
    CMediaType source;
    MakeVideoType(&source, MEDIASUBTYPE_RGB24);
    source.pUnk = unkRef.Get();
    unk->AddRef();  // the type's own reference, freed with it
    {
        CMediaType copy;
        ASSERT_EQ(S_OK, copy.Set(source));
        EXPECT_NE(source.pbFormat, copy.pbFormat);
        EXPECT_TRUE(copy == source);
        // One reference each for unkRef, source and copy.
        EXPECT_EQ(3u, unk->Refs());

        // The heap copy takes its own block and a fourth reference; DeleteMediaType gives back
        // both, and the count returns to 3.
        AM_MEDIA_TYPE* heap = CreateMediaType(&copy);
        ASSERT_NE(nullptr, heap);
        EXPECT_TRUE(MediaTypesEqual(*heap, source));
        EXPECT_EQ(4u, unk->Refs());
        DeleteMediaType(heap);
        EXPECT_EQ(3u, unk->Refs());

        CMediaType moved(std::move(copy));
        EXPECT_EQ(nullptr, copy.pbFormat);
        EXPECT_EQ(0u, copy.cbFormat);
        EXPECT_EQ(nullptr, copy.pUnk);
        EXPECT_TRUE(moved == source);
        EXPECT_EQ(3u, unk->Refs()) << "a move takes the reference along";

        // Set has to cope with its own object as the source: freeing the old block before copying
        // would read freed memory.
        ASSERT_EQ(S_OK, moved.Set(moved)) << "self assignment";
        EXPECT_TRUE(moved == source);
    }
    // Leaving the block destroyed moved, which held the third reference, while the emptied copy
    // had none to give back. What remains is unkRef and source.
    EXPECT_EQ(2u, unk->Refs());
    source.Reset();
    EXPECT_EQ(1u, unk->Refs());
    EXPECT_FALSE(source.IsValid());
    EXPECT_EQ(nullptr, source.pbFormat);
    DeleteMediaType(nullptr);
}

TEST(CMediaTypeTest, MalformedSourcesAreRefusedAndLeaveTheTargetAlone) {
    AM_MEDIA_TYPE broken = {};
    broken.majortype = MEDIATYPE_Video;
    broken.cbFormat = 88;  // a length without a block
    CMediaType target;
    MakeVideoType(&target, MEDIASUBTYPE_RGB32);
    CMediaType before;
    ASSERT_EQ(S_OK, before.Set(target));
    // The refusal must come before the target's old block is released, or the comparison with the
    // snapshot would fail.
    EXPECT_EQ(E_INVALIDARG, target.Set(broken));
    EXPECT_TRUE(target == before);
    EXPECT_EQ(E_POINTER, CopyMediaType(nullptr, &before));
    EXPECT_EQ(E_POINTER, CopyMediaType(&broken, nullptr));
    EXPECT_EQ(E_POINTER, target.SetFormat(nullptr, 4));
    // There is no result code here, so a source that cannot be copied shows up as a null pointer.
    EXPECT_EQ(nullptr, CreateMediaType(&broken));
}

TEST(CMediaTypeTest, PartialTypesMatchTheFieldsTheySet) {
    CMediaType full;
    MakeVideoType(&full, MEDIASUBTYPE_RGB24);
    // GUID_NULL in a field means "any". Every row with at least one such field counts as partial;
    // the last row sets all three and still matches, because full carries the same GUIDs.
    struct Case {
        GUID major, sub, format;
        bool partial, matches;
    } const cases[] = {
        {GUID_NULL, GUID_NULL, GUID_NULL, true, true},
        {MEDIATYPE_Video, GUID_NULL, GUID_NULL, true, true},
        {MEDIATYPE_Audio, GUID_NULL, GUID_NULL, true, false},
        {MEDIATYPE_Video, MEDIASUBTYPE_RGB24, GUID_NULL, true, true},
        {MEDIATYPE_Video, MEDIASUBTYPE_RGB32, GUID_NULL, true, false},
        {GUID_NULL, GUID_NULL, FORMAT_VideoInfo, true, true},
        {GUID_NULL, GUID_NULL, FORMAT_WaveFormatEx, true, false},
        {MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, false, true},
    };
    for (const Case& c : cases) {
        AM_MEDIA_TYPE partial = {};
        partial.majortype = c.major;
        partial.subtype = c.sub;
        partial.formattype = c.format;
        // The pointer difference prints the row's index when a check fails.
        EXPECT_EQ(c.partial, IsPartialMediaType(partial)) << &c - cases;
        EXPECT_EQ(c.matches, MatchesPartialMediaType(full, partial)) << &c - cases;
    }
}

}  // namespace
