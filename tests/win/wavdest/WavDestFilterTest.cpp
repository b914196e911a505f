// The WAV writer between a fake source and a fake file writer that places every sample at the
// byte offset its times give, as the platform's File Writer does: which types it takes, the
// file it writes, that the file never states more than it holds, and where it stops.
#include <windows.h>
#include <mmreg.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kit/Unknown.h"
#include "tests/win/kit/KitChain.h"
#include "tests/win/support/DebugCapture.h"
#include "tests/win/wavdest/WavFile.h"
#include "wavdest/WavDestFilter.h"
#include "wavdest/WavFormat.h"

namespace {

using namespace kit_fakes;

// WAVEFORMATEX blocks.
std::vector<BYTE> WaveFormat(WORD tag, WORD channels, DWORD rate, WORD bits) {
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = tag;
    wfx.nChannels = channels;
    wfx.nSamplesPerSec = rate;
    wfx.wBitsPerSample = bits;
    // The division is whole: 12-bit mono gives 12 / 8 = 1 byte, a block that cannot hold the
    // sample, while 16-bit stereo gives 32 / 8 = 4.
    wfx.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    wfx.nAvgBytesPerSec = rate * wfx.nBlockAlign;
    // The whole 18-byte structure goes out with cbSize zero, so a caller that wants an extensible
    // format has to set cbSize and the fields after it itself.
    const BYTE* p = reinterpret_cast<const BYTE*>(&wfx);
    return std::vector<BYTE>(p, p + sizeof wfx);
}

// Returns void because ASSERT_EQ needs that. A failed assert leaves only this helper, and the
// calling test runs on with the type half set.
void MakeAudioType(CMediaType* mt, const std::vector<BYTE>& format, const GUID& subtype) {
    mt->Reset();
    mt->majortype = MEDIATYPE_Audio;
    mt->subtype = subtype;
    mt->formattype = FORMAT_WaveFormatEx;
    mt->bFixedSizeSamples = TRUE;
    ASSERT_EQ(S_OK, mt->SetFormat(format.data(), static_cast<ULONG>(format.size())));
}

// Hands out buffers of at most maxSize bytes, whatever is asked: samples then go out in
// pieces.
class CappedAllocator : public FakeAllocator {
public:
    explicit CappedAllocator(long maxSize) : m_maxSize(maxSize) {}
    HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* pRequest,
                                            ALLOCATOR_PROPERTIES* pActual) override {
        if (!pRequest)
            return E_POINTER;
        // The cap goes on a copy, so the structure the caller passed in stays as it was; pActual
        // is where it learns of the smaller size. A request for 300 bytes under a cap of 128
        // reaches the base class as 128.
        ALLOCATOR_PROPERTIES capped = *pRequest;
        capped.cbBuffer = std::min(capped.cbBuffer, m_maxSize);
        return FakeAllocator::SetProperties(&capped, pActual);
    }

private:
    const long m_maxSize;
};

// The file writer: each sample's bytes at the offset of its start time. Keeps the first
// keepBytes of the file (all of it by default) and after every write checks that the header
// states no more than the file holds.
class FileSink : public FakeDownstreamPin {
public:
    // Problems are collected in a list and leave the return value alone, so a bad header does not
    // change how the filter behaves next. Tests compare the list with an empty one at their end.
    // Only a sample without times or a pointer is refused.
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* pSample) override {
        REFERENCE_TIME start = 0, stop = 0;
        BYTE* data = nullptr;
        if (FAILED(pSample->GetTime(&start, &stop)) || FAILED(pSample->GetPointer(&data)))
            return E_UNEXPECTED;
        const long length = pSample->GetActualDataLength();
        // Times here are byte offsets in the file, not 100 ns units, so the difference of the two
        // must be the payload's length.
        if (stop - start != length)
            problems.push_back("sample times do not span its length");
        const uint64_t end = static_cast<uint64_t>(stop);
        // Bytes past keepBytes count towards size but are not stored. With keepBytes 4096, a
        // sample from 44 to 16777260 has kept = 4096 and copies 4052 bytes; one that starts at
        // 4096 or later copies nothing.
        if (static_cast<uint64_t>(start) < keepBytes) {
            const uint64_t kept = std::min<uint64_t>(end, keepBytes);
            // The file only grows. A header written again at offset 0 replaces the first bytes and
            // leaves the audio behind it in place.
            if (file.size() < kept)
                file.resize(kept);
            std::memcpy(file.data() + start, data, kept - start);
        }
        // The furthest end seen so far: a header written again ends at 44 and must not shrink the
        // file.
        size = std::max(size, end);
        // Offset 0 is what marks a write as a header. Every other write counts as data, the pad
        // byte included, and lastDataEnd is the end of the latest one, not the furthest.
        if (start == 0)
            ++headers;
        else
            lastDataEnd = end;
        // The parser gets the true size beside the stored bytes, since the two differ once
        // keepBytes has cut the storage short.
        const WavFile wav = ParseWav(file, size);
        if (!wav.error.empty())
            problems.push_back("after a write at " + std::to_string(start) + ": " + wav.error);
        else if (!StatesNoMoreThanItHolds(wav))
            problems.push_back("header states more than the file holds after a write at " +
                               std::to_string(start));
        return FakeDownstreamPin::Receive(pSample);
    }

    uint64_t keepBytes = UINT64_MAX;
    std::vector<BYTE> file;
    uint64_t size = 0;
    uint64_t lastDataEnd = 0;
    int headers = 0;
    std::vector<std::string> problems;
};

// Puts the filter between two fakes: up feeds the pin "In", and "Out" delivers to down, a
// FileSink. SetUp only creates the parts, so that each test can choose type, buffer sizes and
// clock before it connects them.
class WavDestFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        HRESULT hr = S_OK;
        CUnknown* object = CWavDestFilter::CreateInstance(nullptr, &hr);
        ASSERT_NE(nullptr, object);
        ASSERT_EQ(S_OK, hr);
        // This query takes the reference that filter holds; the raw object pointer is not used or
        // released afterwards.
        ASSERT_EQ(S_OK, object->NonDelegatingQueryInterface(IID_IBaseFilter, &filter));
        ASSERT_EQ(S_OK, filter->FindPin(L"In", &in));
        ASSERT_EQ(S_OK, filter->FindPin(L"Out", &out));
        up = new FakeUpstreamPin;
        // The source insists on its own allocator, so that the buffers Feed takes from it have the
        // size set in up->request.
        up->useReceiversAllocator = false;
        up->ownAllocator = new FakeAllocator;
        down = new FileSink;
        MakeAudioType(&pcm8, WaveFormat(WAVE_FORMAT_PCM, 1, 8000, 8), MEDIASUBTYPE_PCM);
    }

    // Runs after a failed assert too, so each side is disconnected only if it has a peer. Both
    // pins of a connection are told separately, as each keeps its own peer.
    void TearDown() override {
        filter->Stop();
        if (up->Peer()) {
            in->Disconnect();
            up->Disconnect();
        }
        if (down->Peer()) {
            out->Disconnect();
            down->Disconnect();
        }
        // The pin pointers go before the filter so that its last release can be checked: Reset
        // returns the count left, and anything above zero is a leaked reference.
        in.Reset();
        out.Reset();
        EXPECT_EQ(0u, filter.Reset());
        EXPECT_EQ(0, CUnknown::ObjectsActive());
    }

    // Both sides connected: upBuffer-byte buffers from the source, at most downBuffer-byte
    // buffers towards the file.
    void Connect(const CMediaType& type, long upBuffer = 4096, long downBuffer = 4096) {
        // Two buffers of upBuffer bytes, alignment 1, no prefix. This and the downstream allocator
        // have to be in place before the pins connect, because buffers are agreed on during the
        // connection.
        up->request = {2, upBuffer, 1, 0};
        down->ownAllocator = new CappedAllocator(downBuffer);
        // The input connects first: the output has a type to offer only once the input has one.
        ASSERT_EQ(S_OK, up->Connect(in.Get(), &type));
        ASSERT_EQ(S_OK, out->Connect(down.Get(), nullptr));
        ASSERT_EQ(S_OK, up->Allocator()->Commit());  // as a source does before it streams
        // Pausing already writes the first header, so a test that calls Connect starts with a
        // 44-byte file and a header count of 1.
        ASSERT_EQ(S_OK, filter->Pause());
        ASSERT_EQ(S_OK, filter->Run(0));
    }

    // A source sample of these bytes; its times are of no matter without a clock.
    HRESULT Feed(const std::vector<BYTE>& bytes) {
        // The bytes must fit the upBuffer size given to Connect; nothing here checks it. The
        // result is the filter's own answer to Receive: S_OK to go on, S_FALSE once it takes no
        // more.
        ComPtr<IMediaSample> sample;
        if (FAILED(up->Allocator()->GetBuffer(&sample, nullptr, nullptr, 0)))
            return E_UNEXPECTED;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        std::copy(bytes.begin(), bytes.end(), data);
        sample->SetActualDataLength(static_cast<long>(bytes.size()));
        REFERENCE_TIME start = 0, stop = 1;
        sample->SetTime(&start, &stop);
        const HRESULT hr = up->Downstream()->Receive(sample.Get());
        down->ForgetSample();
        return hr;
    }

    ComPtr<IBaseFilter> filter;
    ComPtr<IPin> in, out;
    ComPtr<FakeUpstreamPin> up;
    ComPtr<FileSink> down;
    // 8-bit mono at 8000 Hz: one byte is one sample frame and 8000 bytes are one second, which
    // keeps the sizes in the tests easy to work out.
    CMediaType pcm8;
};

// Values wrap at 256, so Ramp(300, 0) runs from 0 to 255 and then from 0 to 43. Ramps can be
// joined: Ramp(3, 1) followed by Ramp(3, 4) equals Ramp(6, 1).
std::vector<BYTE> Ramp(size_t n, BYTE first) {
    std::vector<BYTE> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<BYTE>(first + i);
    return v;
}

TEST_F(WavDestFilterTest, TakesUncompressedAudioOnlyWithAConsistentSubtype) {
    std::vector<BYTE> extensibleFloat(sizeof(WAVEFORMATEXTENSIBLE));
    {
        WAVEFORMATEXTENSIBLE wfx{};
        // The temporary vector lives until the end of this statement, long enough for the
        // structure to be copied out of it.
        wfx.Format = *reinterpret_cast<const WAVEFORMATEX*>(
            WaveFormat(WAVE_FORMAT_EXTENSIBLE, 2, 48000, 32).data());
        // The extensible structure has 40 bytes, 22 more than the 18 of WAVEFORMATEX, and cbSize
        // states that excess.
        wfx.Format.cbSize = 22;
        wfx.Samples.wValidBitsPerSample = 32;
        wfx.dwChannelMask = 3;
        wfx.SubFormat = MEDIASUBTYPE_IEEE_FLOAT;
        std::memcpy(extensibleFloat.data(), &wfx, sizeof wfx);
    }
    // Each refused row breaks one thing: the subtype contradicts the format block, the major or
    // format type is wrong, the block is absent, or the sample size is not a whole number of
    // bytes.
    const struct {
        const char* what;
        GUID major, subtype, formatType;
        std::vector<BYTE> format;
        bool accepted;
    } cases[] = {
        {"16-bit PCM", MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx,
         WaveFormat(WAVE_FORMAT_PCM, 2, 44100, 16), true},
        {"IEEE float", MEDIATYPE_Audio, MEDIASUBTYPE_IEEE_FLOAT, FORMAT_WaveFormatEx,
         WaveFormat(WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 32), true},
        {"extensible float", MEDIATYPE_Audio, MEDIASUBTYPE_IEEE_FLOAT, FORMAT_WaveFormatEx,
         extensibleFloat, true},
        {"float called PCM", MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx,
         extensibleFloat, false},
        {"PCM called float", MEDIATYPE_Audio, MEDIASUBTYPE_IEEE_FLOAT, FORMAT_WaveFormatEx,
         WaveFormat(WAVE_FORMAT_PCM, 2, 44100, 16), false},
        {"video", MEDIATYPE_Video, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx,
         WaveFormat(WAVE_FORMAT_PCM, 2, 44100, 16), false},
        {"another format type", MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_VideoInfo,
         WaveFormat(WAVE_FORMAT_PCM, 2, 44100, 16), false},
        {"no format block", MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, {}, false},
        {"12-bit PCM", MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx,
         WaveFormat(WAVE_FORMAT_PCM, 1, 8000, 12), false},
    };
    for (const auto& c : cases) {
        CMediaType mt;
        mt.majortype = c.major;
        mt.subtype = c.subtype;
        mt.formattype = c.formatType;
        if (!c.format.empty()) {
            ASSERT_EQ(S_OK, mt.SetFormat(c.format.data(), static_cast<ULONG>(c.format.size())));
        }
        // Compared with S_OK and not tested with SUCCEEDED, because S_FALSE is a success code that
        // means refusal here.
        EXPECT_EQ(in->QueryAccept(&mt) == S_OK, c.accepted) << c.what;
    }
    // The output offers a byte stream once the input has a type, and takes nothing else.
    ASSERT_EQ(S_OK, up->Connect(in.Get(), &pcm8));
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(S_OK, out->EnumMediaTypes(&types));
    AM_MEDIA_TYPE* offered = nullptr;
    ASSERT_EQ(S_OK, types->Next(1, &offered, nullptr));
    EXPECT_EQ(offered->majortype, MEDIATYPE_Stream);
    EXPECT_EQ(offered->subtype, MEDIASUBTYPE_WAVE);
    // Next hands over ownership of the media type along with its format block, so the caller frees
    // both.
    DeleteMediaType(offered);
    EXPECT_NE(S_OK, out->QueryAccept(&pcm8));
}

TEST_F(WavDestFilterTest, WritesTheAudioReceivedAndKeepsTheHeaderTrueAtEveryWrite) {
    // 8-bit mono in buffers of 300 bytes going out in pieces of 128: 701 bytes, so odd.
    Connect(pcm8, 300, 128);
    // The sizes add up to 300 + 1 + 300 + 100 = 701. A 300-byte sample needs at least three
    // 128-byte buffers, and the single byte makes the samples after it start at odd offsets.
    const std::vector<BYTE> a = Ramp(300, 0), b = Ramp(1, 77), c = Ramp(300, 100),
                            d = Ramp(100, 200);
    for (const auto* bytes : {&a, &b, &c, &d})
        ASSERT_EQ(S_OK, Feed(*bytes));
    EXPECT_EQ(down->endOfStreams, 0);
    ASSERT_EQ(S_OK, in->EndOfStream());
    EXPECT_EQ(down->endOfStreams, 1);
    EXPECT_EQ(down->problems, std::vector<std::string>{});

    const WavFile wav = ParseWav(down->file, down->size);
    ASSERT_EQ(wav.error, "");
    EXPECT_TRUE(IsComplete(wav));
    const std::vector<BYTE> format = WaveFormat(WAVE_FORMAT_PCM, 1, 8000, 8);
    // Only the first 16 bytes are compared: the fmt chunk of a PCM file leaves out the cbSize
    // field that ends WAVEFORMATEX.
    EXPECT_EQ(wav.fmt, std::vector<BYTE>(format.begin(), format.begin() + 16));
    std::vector<BYTE> sent;
    for (const auto* bytes : {&a, &b, &c, &d})
        sent.insert(sent.end(), bytes->begin(), bytes->end());
    EXPECT_EQ(wav.data, sent);
    // 44 is 12 bytes of RIFF header, 24 of fmt chunk and 8 of data chunk header. The total is 746,
    // and the pad byte is not counted in the data compared above.
    EXPECT_EQ(down->size, 44u + 701 + 1) << "odd data ends with its pad byte";
}

TEST_F(WavDestFilterTest, FromThePauseOnTheFileIsAValidWavEvenWithoutData) {
    // Connected by hand because Connect also runs the filter, and the file has to be looked at
    // between Pause and Run.
    up->request = {2, 4096, 1, 0};
    ASSERT_EQ(S_OK, up->Connect(in.Get(), &pcm8));
    down->ownAllocator = new FakeAllocator;
    ASSERT_EQ(S_OK, out->Connect(down.Get(), nullptr));
    ASSERT_EQ(S_OK, up->Allocator()->Commit());
    for (int round = 0; round < 2; ++round) {  // and again after a stop
        SCOPED_TRACE(round);
        // Emptying the file stands for a new one: the second round passes only if the pause writes
        // the header afresh.
        down->file.clear();
        down->size = 0;
        ASSERT_EQ(S_OK, filter->Pause());
        WavFile wav = ParseWav(down->file, down->size);
        ASSERT_EQ(wav.error, "");
        EXPECT_TRUE(IsComplete(wav));
        EXPECT_EQ(wav.dataSize, 0u);
        ASSERT_EQ(S_OK, filter->Run(0));
        ASSERT_EQ(S_OK, in->EndOfStream());
        wav = ParseWav(down->file, down->size);
        ASSERT_EQ(wav.error, "");
        EXPECT_TRUE(IsComplete(wav));
        EXPECT_EQ(down->size, 44u);
        // The count runs on over both rounds, so the second one shows that a stop lets the end of
        // stream be passed on again.
        EXPECT_EQ(down->endOfStreams, round + 1);
        down->ForgetSample();
        ASSERT_EQ(S_OK, filter->Stop());
    }
    EXPECT_EQ(down->problems, std::vector<std::string>{});
}

TEST_F(WavDestFilterTest, AfterAFlushTheStreamGoesOnOverThePadByte) {
    Connect(pcm8);
    ASSERT_EQ(S_OK, Feed(Ramp(3, 1)));
    ASSERT_EQ(S_OK, in->EndOfStream());
    // Three data bytes and one pad byte: 44 + 3 + 1 = 48.
    ASSERT_EQ(down->size, 44u + 4);
    ASSERT_EQ(S_OK, in->BeginFlush());
    ASSERT_EQ(S_OK, in->EndFlush());
    // These bytes must start at offset 47, on top of the pad byte. Started at 48, they would leave
    // the pad inside the audio, and the data would not equal Ramp(6, 1). Six bytes are even, so
    // the second end needs no pad.
    ASSERT_EQ(S_OK, Feed(Ramp(3, 4)));
    ASSERT_EQ(S_OK, in->EndOfStream());
    EXPECT_EQ(down->endOfStreams, 2);
    const WavFile wav = ParseWav(down->file, down->size);
    ASSERT_EQ(wav.error, "");
    EXPECT_TRUE(IsComplete(wav));
    EXPECT_EQ(wav.data, Ramp(6, 1));
    EXPECT_EQ(down->problems, std::vector<std::string>{});
}

TEST_F(WavDestFilterTest, StopsCleanlyWhereTheRiffSizesEnd) {
    // 16-bit stereo in 16 MiB samples; only the file's first bytes are kept.
    CMediaType pcm16;
    MakeAudioType(&pcm16, WaveFormat(WAVE_FORMAT_PCM, 2, 48000, 16), MEDIASUBTYPE_PCM);
    constexpr long kSample = 16 << 20;
    Connect(pcm16, kSample, kSample);
    // Set after Connect, when just the header has been written. Nearly 4 GiB pass through the
    // sink, of which it stores 4 KiB, enough for the header to be parsed after each write.
    down->keepBytes = 4096;
    wav::WaveFormat format;
    ASSERT_EQ(wav::FormatCheck::Ok, wav::CheckWaveFormat(pcm16.pbFormat, pcm16.cbFormat, &format));
    // The limit comes from the wav functions for this same format, so the test checks that the
    // filter goes exactly that far and no further.
    const uint64_t limit = wav::MaxDataBytes(format);
    const std::vector<BYTE> bytes(kSample, 0x5A);
    DebugCapture debug;
    HRESULT hr = S_OK;
    int samples = 0;
    while ((hr = Feed(bytes)) == S_OK)
        ASSERT_LT(++samples, 300) << "the limit never came";
    EXPECT_EQ(hr, S_FALSE);
    EXPECT_NE(debug.Text().find("WAV Dest: the WAV file has reached the 4 GiB"), std::string::npos)
        << debug.Text();
    EXPECT_EQ(down->endOfStreams, 1) << "the file writer is told the stream has ended";
    EXPECT_EQ(down->lastDataEnd, 44 + limit);
    // Equal to the end of the last data, so no pad byte follows: the frames have 4 bytes.
    EXPECT_EQ(down->size, 44 + limit);
    const WavFile wav = ParseWav(down->file, down->size);
    ASSERT_EQ(wav.error, "");
    EXPECT_EQ(wav.dataSize, limit);
    EXPECT_TRUE(IsComplete(wav));
    EXPECT_EQ(down->problems, std::vector<std::string>{});

    // Nothing more is written, and the upstream's own end is not passed on a second time.
    const int headers = down->headers;
    // S_FALSE has to be the answer to every later sample too, not just to the one that met the
    // limit.
    EXPECT_EQ(S_FALSE, Feed(bytes));
    EXPECT_EQ(S_OK, in->EndOfStream());
    EXPECT_EQ(down->headers, headers);
    EXPECT_EQ(down->endOfStreams, 1);
}

// Never gets to any time: a sample that waits for its time waits until released.
class StandingClock : public FakeUnknown<IReferenceClock> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IReferenceClock) {
            *ppv = static_cast<IReferenceClock*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* pTime) override {
        *pTime = 0;
        return S_OK;
    }
    // Accepts the request and never signals the event, so whoever waits on it has to be released
    // by other means, such as Stop.
    HRESULT STDMETHODCALLTYPE AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HEVENT,
                                         DWORD_PTR* pCookie) override {
        ++advises;
        *pCookie = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE,
                                             DWORD_PTR*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD_PTR) override { return S_OK; }
    // Atomic because the streaming thread raises it while the test thread polls it.
    std::atomic<int> advises{0};
};

// Always past every sample's time: nothing waits, but the graph runs on a clock.
class LateClock : public StandingClock {
public:
    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* pTime) override {
        *pTime = 1LL << 60;
        return S_OK;
    }
};

// Uses EXPECT throughout, as ASSERT cannot be used in a function that returns a value.
class WavDestHeaderTest : public WavDestFilterTest {
protected:
    // Fifteen tenths of a second of 8-bit mono; the headers written before the end.
    int HeadersWritten(IReferenceClock* clock) {
        EXPECT_EQ(S_OK, filter->SetSyncSource(clock));
        Connect(pcm8, 800, 800);
        for (int i = 0; i < 15; ++i)
            EXPECT_EQ(S_OK, Feed(Ramp(800, static_cast<BYTE>(i))));
        // Read before the end of stream, so that a header written to finish the file does not
        // count.
        const int headers = down->headers;
        EXPECT_EQ(S_OK, in->EndOfStream());
        const WavFile wav = ParseWav(down->file, down->size);
        EXPECT_TRUE(IsComplete(wav));
        // 15 samples of 800 bytes are 12000 bytes, 1.5 s at 8000 bytes a second.
        EXPECT_EQ(wav.dataSize, 15u * 800);
        EXPECT_EQ(down->problems, std::vector<std::string>{});
        return headers;
    }
};

TEST_F(WavDestHeaderTest, OnAClockEverySampleIsFollowedByItsHeader) {
    ComPtr<LateClock> clock = new LateClock;
    // One header from the pause and one after each of the 15 samples.
    EXPECT_EQ(HeadersWritten(clock.Get()), 1 + 15);
    // The clock belongs to this test, so the filter is stopped and told to let go of it before the
    // pointer goes out of scope.
    filter->Stop();
    filter->SetSyncSource(nullptr);
}

TEST_F(WavDestHeaderTest, WithoutAClockTheHeaderFollowsEachSecondOfSound) {
    // One header from the pause and one when the tenth sample completes 8000 bytes; the half
    // second left over does not bring another.
    EXPECT_EQ(HeadersWritten(nullptr), 1 + 1);
}

TEST_F(WavDestFilterTest, SamplesWaitForTheirTimeAndStopReleasesThem) {
    ComPtr<StandingClock> clock = new StandingClock;
    ASSERT_EQ(S_OK, filter->SetSyncSource(clock.Get()));
    // Set up by hand, since Connect would run the filter and this test needs a sample delivered
    // around the change from paused to running.
    up->request = {2, 4096, 1, 0};
    down->ownAllocator = new FakeAllocator;
    ASSERT_EQ(S_OK, up->Connect(in.Get(), &pcm8));
    ASSERT_EQ(S_OK, out->Connect(down.Get(), nullptr));
    ASSERT_EQ(S_OK, up->Allocator()->Commit());
    ASSERT_EQ(S_OK, filter->Pause());

    ComPtr<IMediaSample> sample;
    ASSERT_EQ(S_OK, up->Allocator()->GetBuffer(&sample, nullptr, nullptr, 0));
    sample->SetActualDataLength(10);
    // One second into the stream, while the clock stands at 0 and Run starts the stream at 0: the
    // sample is never due.
    REFERENCE_TIME start = 10000000, stop = start + 1;
    sample->SetTime(&start, &stop);
    // E_PENDING means that Receive has not returned yet. Two threads use the value, hence the
    // atomic.
    std::atomic<HRESULT> received{E_PENDING};
    std::thread streaming([&] { received = up->Downstream()->Receive(sample.Get()); });
    // Paused: held without asking the clock. Running: waiting on the clock's advise. The
    // file has the header of the pause only.
    ASSERT_EQ(S_OK, filter->Run(0));
    // Waits at most 500 times 10 ms, 5 s, for the streaming thread to reach the clock. Without
    // this, the checks below could pass merely because the thread had not started.
    for (int i = 0; i < 500 && clock->advises == 0; ++i)
        Sleep(10);
    EXPECT_GT(clock->advises, 0);
    EXPECT_EQ(received, E_PENDING) << "the sample went before its time";
    EXPECT_EQ(down->size, 44u);

    // Stop has to come before the join: it alone frees the blocked Receive, and joining first
    // would wait forever.
    ASSERT_EQ(S_OK, filter->Stop());
    streaming.join();
    EXPECT_EQ(received, S_FALSE);
    EXPECT_EQ(down->size, 44u) << "nothing of the held sample is written";
    EXPECT_EQ(down->headers, 1);
    ASSERT_EQ(S_OK, filter->SetSyncSource(nullptr));
}

}  // namespace
