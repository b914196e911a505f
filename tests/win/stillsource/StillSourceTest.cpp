// The still-picture source from its DLL: its pin and media types, the pictures it refuses,
// and in a real graph of Wine's graph manager the one frame it sends (compared with the
// picture as the Imaging Component decodes it), again after every seek and run.
#include <windows.h>
#include <wincodec.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/MediaType.h"
#include "stillsource/StillSourceClsid.h"
#include "tests/win/app/ComScope.h"
#include "tests/win/stillsource/StillGraph.h"

using Microsoft::WRL::ComPtr;

namespace {

// Ten seconds in milliseconds, the limit handed to each wait for a frame or for the end of the
// stream. It bounds a failing run; no check depends on this much time passing.
constexpr DWORD kFrameWaitMs = 10000;

// The scope is a fixture member because googletest builds the fixture before a test body runs and
// destroys it afterwards. The ComPtr locals of a body therefore release their objects while the
// scope still exists.
class StillSourceTest : public ::testing::Test {
protected:
    ComScope com;
};

// Uses EXPECT because googletest's ASSERT macros only work in functions returning void. The test
// goes on after a failed query, and callers dereference the result at once.
ComPtr<IFileSourceFilter> FileSource(IBaseFilter* filter) {
    ComPtr<IFileSourceFilter> file;
    EXPECT_EQ(S_OK, filter->QueryInterface(IID_PPV_ARGS(&file)));
    return file;
}

// Drains a fresh enumerator of the pin into a vector, in the order offered. An empty result stands
// both for a pin that offers nothing and for a failed EnumMediaTypes, so the emptiness checks
// below accept either.
std::vector<CMediaType> OfferedTypes(IPin* pin) {
    std::vector<CMediaType> types;
    ComPtr<IEnumMediaTypes> types_enum;
    if (FAILED(pin->EnumMediaTypes(&types_enum)))
        return types;
    AM_MEDIA_TYPE* pmt = nullptr;
    // Asking for one type at a time allows the fetched count to be null, and makes any result but
    // S_OK the end of the list.
    while (types_enum->Next(1, &pmt, nullptr) == S_OK) {
        types.emplace_back();
        types.back().Set(*pmt);
        // The enumerator allocates each type for its caller, so both the structure and its format
        // block are freed here, once Set has read them.
        DeleteMediaType(pmt);
    }
    return types;
}

// The format block must hold a VIDEOINFOHEADER, which is not checked here. The reference points
// into that block and is good only as long as mt keeps it.
const BITMAPINFOHEADER& Header(const AM_MEDIA_TYPE& mt) {
    return reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
}

TEST_F(StillSourceTest, OffersOnePictureSizedOutputInRgb32ThenRgb24) {
    const ComPtr<IBaseFilter> source = NewStillSource();
    ASSERT_TRUE(source);
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(S_OK, source->GetClassID(&clsid));
    EXPECT_EQ(clsid, CLSID_StillSource);
    const ComPtr<IPin> out = PinOf(source.Get());
    ASSERT_TRUE(out);
    EXPECT_EQ(out, PinOf(source.Get(), L"Output"));
    // Starts as the opposite direction, so a call that answered S_OK without writing its result
    // would still fail the check.
    PIN_DIRECTION direction = PINDIR_INPUT;
    EXPECT_EQ(S_OK, out->QueryDirection(&direction));
    EXPECT_EQ(direction, PINDIR_OUTPUT);
    // Nothing to offer before a picture is loaded.
    EXPECT_TRUE(OfferedTypes(out.Get()).empty());

    // 161 x 97: 24-bit rows of 483 bytes are padded to 484.
    const std::wstring path = StillMedia("odd.png");
    ASSERT_EQ(S_OK, FileSource(source.Get())->Load(path.c_str(), nullptr));
    const std::vector<CMediaType> types = OfferedTypes(out.Get());
    ASSERT_EQ(types.size(), 2u);
    // Image bytes are the padded row times the rows. At 32 bits a row is 161 * 4 = 644 bytes,
    // already a multiple of four, giving 62468; at 24 bits it is 484 * 97 = 46948. The order
    // matters too, since the loop pairs offer i with row i.
    const struct {
        GUID subtype;
        WORD bits;
        DWORD imageBytes;
    } expected[] = {{MEDIASUBTYPE_RGB32, 32, 161 * 4 * 97}, {MEDIASUBTYPE_RGB24, 24, 484 * 97}};
    for (size_t i = 0; i < types.size(); ++i) {
        const CMediaType& mt = types[i];
        EXPECT_EQ(mt.majortype, MEDIATYPE_Video) << i;
        EXPECT_EQ(mt.subtype, expected[i].subtype) << i;
        // These two checks assert rather than expect, because Header reads the format block as a
        // VIDEOINFOHEADER straight after them.
        ASSERT_EQ(mt.formattype, FORMAT_VideoInfo) << i;
        ASSERT_GE(mt.cbFormat, sizeof(VIDEOINFOHEADER)) << i;
        EXPECT_EQ(Header(mt).biWidth, 161) << i;
        EXPECT_EQ(Header(mt).biHeight, 97) << i;  // bottom-up
        EXPECT_EQ(Header(mt).biBitCount, expected[i].bits) << i;
        EXPECT_EQ(Header(mt).biCompression, static_cast<DWORD>(BI_RGB)) << i;
        EXPECT_EQ(Header(mt).biSizeImage, expected[i].imageBytes) << i;
        EXPECT_EQ(mt.lSampleSize, expected[i].imageBytes) << i;
        EXPECT_TRUE(mt.bFixedSizeSamples) << i;
    }

    // Either row order; no other size, depth or format.
    CMediaType topDown;
    ASSERT_EQ(S_OK, topDown.Set(types[1]));
    // A negative height marks a top-down bitmap. The picture keeps its 97 rows, so the size fields
    // copied from the offered type still hold.
    reinterpret_cast<VIDEOINFOHEADER*>(topDown.pbFormat)->bmiHeader.biHeight = -97;
    EXPECT_EQ(S_OK, out->QueryAccept(&topDown));
    CMediaType wider;
    ASSERT_EQ(S_OK, wider.Set(types[0]));
    reinterpret_cast<VIDEOINFOHEADER*>(wider.pbFormat)->bmiHeader.biWidth = 162;
    EXPECT_NE(S_OK, out->QueryAccept(&wider));
    CMediaType depth;
    ASSERT_EQ(S_OK, depth.Set(types[0]));
    depth.subtype = MEDIASUBTYPE_RGB24;  // a 32-bit header under the 24-bit subtype
    EXPECT_NE(S_OK, out->QueryAccept(&depth));
    CMediaType yuv;
    ASSERT_EQ(S_OK, yuv.Set(types[0]));
    yuv.subtype = MEDIASUBTYPE_YUY2;
    EXPECT_NE(S_OK, out->QueryAccept(&yuv));

    // The file it holds, with the type it prefers.
    LPOLESTR name = nullptr;
    CMediaType current;
    ASSERT_EQ(S_OK, FileSource(source.Get())->GetCurFile(&name, &current));
    EXPECT_EQ(std::wstring(name), path);
    CoTaskMemFree(name);
    EXPECT_EQ(current.subtype, MEDIASUBTYPE_RGB32);
}

// Goes through one source in order: its answers before a file is loaded, the load, then the
// seeking interface of its pin.
TEST_F(StillSourceTest, TakesOneFileAndChecksItsArguments) {
    const ComPtr<IBaseFilter> source = NewStillSource();
    ASSERT_TRUE(source);
    const ComPtr<IFileSourceFilter> file = FileSource(source.Get());
    EXPECT_EQ(E_POINTER, source->QueryInterface(IID_IFileSourceFilter, nullptr));
    EXPECT_EQ(E_POINTER, file->Load(nullptr, nullptr));
    // Seeded with a pointer that is not null, so the check below proves that the failing call
    // cleared it.
    LPOLESTR name = reinterpret_cast<LPOLESTR>(1);
    EXPECT_EQ(E_FAIL, file->GetCurFile(&name, nullptr));
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(E_POINTER, file->GetCurFile(nullptr, nullptr));
    ASSERT_EQ(S_OK, file->Load(StillMedia("quad.png").c_str(), nullptr));
    // The second file exists under the same test media, so the refusal comes from the source
    // already holding a picture and not from the path.
    EXPECT_EQ(E_UNEXPECTED, file->Load(StillMedia("quad.bmp").c_str(), nullptr));
    ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(S_OK, PinOf(source.Get()).As(&seeking));
    LONGLONG duration = -1;
    EXPECT_EQ(S_OK, seeking->GetDuration(&duration));
    EXPECT_EQ(duration, 0);
    EXPECT_EQ(S_OK, seeking->IsFormatSupported(&TIME_FORMAT_MEDIA_TIME));
    // S_FALSE is the interface's plain "no" to a question about a format, whereas choosing that
    // format in the next call is an error.
    EXPECT_EQ(S_FALSE, seeking->IsFormatSupported(&TIME_FORMAT_FRAME));
    EXPECT_EQ(E_INVALIDARG, seeking->SetTimeFormat(&TIME_FORMAT_FRAME));
    EXPECT_EQ(E_INVALIDARG, seeking->SetRate(0.0));
    // Asks for position 5, in units of 100 ns. AM_SEEKING_ReturnTime has the call write back the
    // position really taken, so 5 must turn into 0.
    LONGLONG current = 5;
    EXPECT_EQ(E_POINTER, seeking->SetPositions(nullptr, AM_SEEKING_AbsolutePositioning, nullptr,
                                               AM_SEEKING_NoPositioning));
    EXPECT_EQ(S_OK, seeking->SetPositions(&current,
                                          AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime,
                                          nullptr, AM_SEEKING_NoPositioning));
    EXPECT_EQ(current, 0);  // the one position there is
}

struct BadPicture {
    const char* what;
    std::wstring path;
    // S_OK can serve as the mark for "any failure" because a Load that returned it would already
    // have failed the FAILED check in the loop.
    HRESULT exactly;  // S_OK: any failure
};

TEST_F(StillSourceTest, RefusesPicturesItCannotShowAndStaysUsable) {
    std::vector<BadPicture> cases;
    for (const char* name : {"quad.bmp", "quad.jpg", "quad.png", "quad.gif", "quad.tif"}) {
        std::string truncated = std::string("half-") + name;
        // The generated files' sizes, halved: what a copy cut short leaves.
        const std::wstring full = StillMedia(name);
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        ASSERT_TRUE(GetFileAttributesExW(full.c_str(), GetFileExInfoStandard, &data)) << name;
        // The label may be kept as a bare pointer, since it points to a string literal. Each cut
        // copy gets a name of its own, such as half-quad.bmp, so that no case overwrites the file
        // of another before the loop loads them.
        cases.push_back({name, DamagedCopy(name, truncated.c_str(), data.nFileSizeLow / 2), S_OK});
    }
    cases.push_back({"an empty file", DamagedCopy("quad.png", "empty.png", 0), S_OK});
    cases.push_back({"a PNG without its signature",
                     DamagedCopy("quad.png", "nosig.png", SIZE_MAX, 0, 8, 0), S_OK});
    // The header's width (offset 18) set to 0.
    cases.push_back(
        {"a BMP of width 0", DamagedCopy("quad.bmp", "zero.bmp", SIZE_MAX, 18, 4, 0), S_OK});
    cases.push_back({"a missing file", StillMedia("missing.png"), S_OK});
    cases.push_back(
        {"a side over 16384", StillMedia("wide.png"), WINCODEC_ERR_IMAGESIZEOUTOFRANGE});
    // Both size limits answer with the same code, so this check alone does not tell which of the
    // two refused the picture.
    cases.push_back(
        {"over 256 MiB decoded", StillMedia("huge.png"), WINCODEC_ERR_IMAGESIZEOUTOFRANGE});
    cases.push_back({"an icon", StillMedia("icon.ico"), WINCODEC_ERR_COMPONENTNOTFOUND});

    for (const BadPicture& c : cases) {
        // Each case needs a new source: the good picture loaded at the end of a round would make
        // the next Load fail for that reason alone.
        const ComPtr<IBaseFilter> source = NewStillSource();
        ASSERT_TRUE(source);
        const ComPtr<IFileSourceFilter> file = FileSource(source.Get());
        const HRESULT hr = file->Load(c.path.c_str(), nullptr);
        EXPECT_TRUE(FAILED(hr)) << c.what << ": 0x" << std::hex << hr;
        if (c.exactly != S_OK) {
            EXPECT_EQ(hr, c.exactly) << c.what;
        }
        EXPECT_TRUE(OfferedTypes(PinOf(source.Get()).Get()).empty()) << c.what;
        // Nothing of the failed file is kept: a good one loads after it.
        EXPECT_EQ(S_OK, file->Load(StillMedia("quad.png").c_str(), nullptr)) << c.what;
    }
}

struct GraphCase {
    const char* file;
    GUID grabberType;  // GUID_NULL: the grabber takes any video
    GUID connected;
};

TEST_F(StillSourceTest, SendsTheDecodedPictureOnceAtTimeZeroThenEnds) {
    // The source offers RGB32 first, so a grabber that takes any video connects with that. A
    // grabber set to RGB24 passes over the first offer and takes the second. The odd.png rows, 161
    // pixels wide, bring row padding into the 24-bit comparison.
    const GraphCase cases[] = {
        {"quad.bmp", MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB24},
        {"quad.jpg", MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB24},
        {"quad.png", MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB24},
        {"quad.gif", MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB24},
        {"quad.tif", MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB24},
        {"odd.png", MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB24},
        {"odd.png", GUID_NULL, MEDIASUBTYPE_RGB32},
        {"quad.jpg", GUID_NULL, MEDIASUBTYPE_RGB32},
    };
    for (const GraphCase& c : cases) {
        SCOPED_TRACE(c.file);
        DecodedPicture decoded;
        ASSERT_EQ(S_OK, DecodeWithWic(StillMedia(c.file), &decoded));
        // Declared before the graph, so it is destroyed after it and outlives whatever still
        // delivers frames to it. A new one for each case also starts the frame count afresh.
        FrameRecorder recorder;
        StillGraph g;
        ASSERT_EQ(S_OK, g.Build(c.file, c.grabberType, &recorder));
        GUID subtype = GUID_NULL;
        LONG width = 0;
        LONG height = 0;
        ASSERT_EQ(S_OK, g.Connection(&subtype, &width, &height));
        EXPECT_EQ(subtype, c.connected);
        EXPECT_EQ(width, static_cast<LONG>(decoded.width));
        EXPECT_EQ(height, static_cast<LONG>(decoded.height));
        LONGLONG duration = -1;
        EXPECT_EQ(S_OK, g.seeking->GetDuration(&duration));
        EXPECT_EQ(duration, 0);

        // Paused, the renderer already holds the frame: a graph cues the picture.
        g.control->Pause();
        ASSERT_TRUE(recorder.WaitFrames(1, kFrameWaitMs));
        EXPECT_EQ(g.Settle(), State_Paused);
        const std::vector<BYTE> frame = recorder.LastFrame();
        EXPECT_TRUE(FrameAsPicture(frame.data(), frame.size(), width, height,
                                   subtype == MEDIASUBTYPE_RGB32 ? 32 : 24) == decoded.bgr);
        EXPECT_EQ(recorder.LastStart(), 0);
        ASSERT_EQ(S_OK, g.control->Run());
        EXPECT_TRUE(g.Completes(kFrameWaitMs));
        // Counted after completion: Run must show the frame already cued by Pause, not have the
        // source send a second one.
        EXPECT_EQ(recorder.Frames(), 1);
        g.Release();
    }
}

// The recorder's count runs on through the whole test, so each wait names the total so far: 1
// after the pause, 2 and 3 after the seeks, 4 after the second run.
TEST_F(StillSourceTest, SendsThePictureAgainAfterEachSeekAndRun) {
    FrameRecorder recorder;
    StillGraph g;
    ASSERT_EQ(S_OK, g.Build("quad.png", MEDIASUBTYPE_RGB24, &recorder));
    const std::vector<BYTE> first = [&] {
        g.control->Pause();
        EXPECT_TRUE(recorder.WaitFrames(1, kFrameWaitMs));
        return recorder.LastFrame();
    }();
    // The target is taken by value because SetPositions wants the address of a variable it may
    // write to.
    auto seek = [&](LONGLONG to) {
        return g.seeking->SetPositions(&to, AM_SEEKING_AbsolutePositioning, nullptr,
                                       AM_SEEKING_NoPositioning);
    };
    // A seek of the paused graph flushes the held frame and sends it anew.
    ASSERT_EQ(S_OK, seek(0));
    ASSERT_TRUE(recorder.WaitFrames(2, kFrameWaitMs));
    EXPECT_EQ(g.Settle(), State_Paused);
    ASSERT_EQ(S_OK, g.control->Run());
    EXPECT_TRUE(g.Completes(kFrameWaitMs));
    // Seeking anywhere in the ended stream, which has its one position at 0.
    ASSERT_HRESULT_SUCCEEDED(seek(30 * 10000000LL));
    ASSERT_TRUE(recorder.WaitFrames(3, kFrameWaitMs));
    EXPECT_TRUE(g.Completes(kFrameWaitMs));
    // A second run from stopped.
    ASSERT_EQ(S_OK, g.control->Stop());
    ASSERT_HRESULT_SUCCEEDED(g.control->Run());
    ASSERT_TRUE(recorder.WaitFrames(4, kFrameWaitMs));
    EXPECT_TRUE(g.Completes(kFrameWaitMs));
    EXPECT_EQ(recorder.LastStart(), 0);
    EXPECT_TRUE(recorder.LastFrame() == first);
    // An exact total, taken after the last completion, also catches a frame sent once too often,
    // which the waits would let pass.
    EXPECT_EQ(recorder.Frames(), 4);
    g.Release();
}

TEST_F(StillSourceTest, EveryReferenceGoesWithTheGraph) {
    FrameRecorder recorder;
    StillGraph g;
    ASSERT_EQ(S_OK, g.Build("quad.jpg", MEDIASUBTYPE_RGB24, &recorder));
    ASSERT_HRESULT_SUCCEEDED(g.control->Run());
    EXPECT_TRUE(g.Completes(kFrameWaitMs));
    // Detach moves the graph helper's own reference into the raw pointer without releasing it, so
    // that g.Release() leaves exactly this one to be dropped by hand.
    IBaseFilter* source = g.source.Detach();
    g.Release();
    EXPECT_EQ(S_FALSE, StillSourceCanUnloadNow());  // the source is still held here
    // The returned count is the real check: zero means that neither the graph nor its connections
    // kept a reference to the source.
    EXPECT_EQ(source->Release(), 0u);
    EXPECT_EQ(S_OK, StillSourceCanUnloadNow());
}

}  // namespace
