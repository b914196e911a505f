/*
 * Builds and runs a graph that decodes a URL's sound and measures it on the way. Build connects
 * the chain and gives the meter the connected format; until then the meter drops what it receives.
 * After Run the grabber calls SampleCB for each buffer, which sorts the stretches between zero
 * crossings into tone and silence, and Read turns these counts into figures. The streaming thread
 * and the test share the meter's counts under m_lock. Close has to stop the graph before the meter
 * goes away.
 */
#include "tests/win/urlreader/StreamGraph.h"

#include <mmreg.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graph/ComFactory.h"
#include "tests/win/support/GraphPins.h"
#include "tests/win/urlreader/LoopbackReader.h"

using Microsoft::WRL::ComPtr;

namespace {

// The tone is at an eighth of full scale: crossings count once past a sixteenth.
constexpr double kHysteresis = 1.0 / 64;

// Evaluates the call once and, on failure, prints its text and returns from the enclosing
// function, which must therefore return an HRESULT. Success codes such as S_FALSE pass.
#define GRAPH_CHECK(call)                                     \
    do {                                                      \
        const HRESULT hr_ = (call);                           \
        if (FAILED(hr_)) {                                    \
            printf("%s: %08lx\n", #call, (unsigned long)hr_); \
            return hr_;                                       \
        }                                                     \
    } while (0)

}  // namespace

STDMETHODIMP ToneMeter::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ISampleGrabberCB) {
        *ppv = static_cast<ISampleGrabberCB*>(this);
        // No AddRef is needed: the counts are constants, and the meter's life is that of the
        // object holding it.
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

bool ToneMeter::SetFormat(const WAVEFORMATEX& format) {
    std::lock_guard<std::mutex> lock(m_lock);
    bool isFloat = format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
    // 22 is the size of the fields WAVEFORMATEXTENSIBLE adds; with a smaller cbSize, SubFormat
    // would lie outside the format block.
    if (format.wFormatTag == WAVE_FORMAT_EXTENSIBLE && format.cbSize >= 22) {
        const auto& ext = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format);
        isFloat =
            ext.SubFormat.Data1 == WAVE_FORMAT_IEEE_FLOAT;  // the subformat GUIDs carry the tag
    }
    // Rejected before a member changes, so after a first refusal m_channels is still 0 and
    // SampleCB keeps ignoring samples.
    if (format.nChannels == 0 || format.nSamplesPerSec == 0 ||
        format.wBitsPerSample != (isFloat ? 32 : 16))
        return false;
    m_channels = format.nChannels;
    m_rate = static_cast<int>(format.nSamplesPerSec);
    m_float = isFloat;
    return true;
}

STDMETHODIMP ToneMeter::SampleCB(double, IMediaSample* pSample) {
    BYTE* data = nullptr;
    if (FAILED(pSample->GetPointer(&data)))
        return S_OK;
    const long bytes = pSample->GetActualDataLength();
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_channels == 0)
        return S_OK;
    // One sample per channel: 4 bytes for 16-bit stereo, 8 for float stereo. Only the first
    // channel, at the start of the frame, is read.
    const std::size_t frameBytes = static_cast<std::size_t>(m_channels) * (m_float ? 4 : 2);
    const std::size_t frames = static_cast<std::size_t>(bytes) / frameBytes;
    for (std::size_t i = 0; i < frames; ++i) {
        double v = 0;
        if (m_float) {
            float f;
            std::memcpy(&f, data + i * frameBytes, 4);
            v = f;
        } else {
            std::int16_t s;
            std::memcpy(&s, data + i * frameBytes, 2);
            v = s / 32768.0;
        }
        m_peak = std::max(m_peak, std::fabs(v));
        // For 16-bit sound the band ends at 512 of 32768. A value inside it gives 0 and leaves
        // m_sign alone, so a crossing counts only once the sound reaches the other side.
        const int sign = v > kHysteresis ? 1 : v < -kHysteresis ? -1 : 0;
        if (sign != 0 && sign != m_sign) {
            // Counted from the start of the stream: m_frames grows only after the loop, so a
            // stretch may span several buffers.
            const long long at = m_frames + static_cast<long long>(i);
            if (m_sign != 0)
                Crossed(at - m_lastCrossing, at);
            else
                Began(at);
            m_lastCrossing = at;
            m_sign = sign;
        }
    }
    m_frames += static_cast<long long>(frames);
    return S_OK;
}

// At 48000 Hz the limit is 480 frames. A 440 Hz tone crosses about every 55 frames and adds to the
// tone; a gap of 600 frames is a silence of 0.0125 s. A gap is judged only when a crossing ends
// it.
void ToneMeter::Crossed(long long since, long long at) {
    if (since <= static_cast<long long>(kSilenceSeconds * m_rate)) {
        ++m_crossings;
        m_sounding += since;
        return;
    }
    ++m_silences;
    m_silentFrames += since;
    // The silence begins at the crossing before it. That may be frame 0, which is why -1 means
    // none yet.
    if (m_firstSilence < 0)
        m_firstSilence = at - since;
}

// The lead-in counts as a silence when it is long enough, but does not set m_firstSilence, which
// is for gaps after the sound began.
void ToneMeter::Began(long long at) {
    if (at > static_cast<long long>(kSilenceSeconds * m_rate)) {
        ++m_silences;
        m_silentFrames += at;
    }
}

ToneMeter::Figures ToneMeter::Read() {
    std::lock_guard<std::mutex> lock(m_lock);
    Figures f;
    f.samples = m_frames;
    f.seconds = m_rate ? static_cast<double>(m_frames) / m_rate : 0;
    f.peak = m_peak;
    // A cycle has two crossings: 880 of them over 48000 frames at 48000 Hz give 880 / 2 * 48000 /
    // 48000 = 440 Hz. Silent frames are in neither count, so gaps do not lower the pitch.
    f.hertz = m_sounding > 0 ? m_crossings / 2.0 * m_rate / static_cast<double>(m_sounding) : 0;
    f.silences = m_silences;
    f.silentSeconds = m_rate ? static_cast<double>(m_silentFrames) / m_rate : 0;
    f.firstSilenceAt =
        m_rate && m_firstSilence >= 0 ? static_cast<double>(m_firstSilence) / m_rate : 0;
    return f;
}

HRESULT StreamGraph::Build(const std::wstring& url, const RangeStreamLimits& limits,
                           const HttpTimeouts& timeouts) {
    GRAPH_CHECK(
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph)));
    GRAPH_CHECK(CoCreateInstance(CLSID_Z907_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_PPV_ARGS(&grabber)));
    GRAPH_CHECK(graph->AddFilter(grabber.Get(), L"Meter"));
    ComPtr<ISampleGrabber> control;
    GRAPH_CHECK(grabber.As(&control));
    AM_MEDIA_TYPE audio{};
    // Only the major type is fixed; SetFormat checks the sample format once the pins are
    // connected.
    audio.majortype = MEDIATYPE_Audio;
    GRAPH_CHECK(control->SetMediaType(&audio));
    // 0 selects SampleCB; 1 would select BufferCB, which the meter does not implement.
    GRAPH_CHECK(control->SetCallback(&meter, 0));
    reader = NewReader(timeouts, limits);
    GRAPH_CHECK(LoadReader(reader.Get(), url));
    GRAPH_CHECK(graph->AddFilter(reader.Get(), L"URL Reader"));
    // The reader straight to the meter, the graph putting in the splitter and decoder between:
    // no audio renderer is rendered and removed again. Wine lists the audio renderers afresh
    // in the prefix's registry at every look, and a look while another process does the same
    // can find none, when rendering would leave the meter out.
    GRAPH_CHECK(
        graph->Connect(OutputPin(reader.Get()).Get(), FirstPin(grabber.Get(), PINDIR_INPUT).Get()));
    GRAPH_CHECK(CoCreateInstance(CLSID_TestNullRenderer, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_PPV_ARGS(&renderer)));
    GRAPH_CHECK(graph->AddFilter(renderer.Get(), L"Null Renderer"));
    // ConnectDirect puts no filter in between, so the renderer takes exactly the type the grabber
    // has.
    GRAPH_CHECK(graph->ConnectDirect(FirstPin(grabber.Get(), PINDIR_OUTPUT).Get(),
                                     FirstPin(renderer.Get(), PINDIR_INPUT).Get(), nullptr));
    AM_MEDIA_TYPE mt{};
    GRAPH_CHECK(control->GetConnectedMediaType(&mt));
    // The format type and size are checked before the cast, as the block may hold another
    // structure or a shorter one.
    const bool usable = mt.formattype == FORMAT_WaveFormatEx &&
                        mt.cbFormat >= sizeof(WAVEFORMATEX) &&
                        meter.SetFormat(*reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat));
    // The caller owns the format block and pUnk. They are released before the refusal below, so
    // both outcomes free them; the meter has copied the fields it needs.
    CoTaskMemFree(mt.pbFormat);
    if (mt.pUnk)
        mt.pUnk->Release();
    if (!usable)
        return VFW_E_TYPE_NOT_ACCEPTED;
    ComPtr<IMediaFilter> mediaFilter;
    GRAPH_CHECK(graph.As(&mediaFilter));
    // The clock can be changed only while the graph is stopped, so this belongs here and not after
    // Run.
    return mediaFilter->SetSyncSource(nullptr);
}

HRESULT StreamGraph::Run() {
    ComPtr<IMediaControl> control;
    GRAPH_CHECK(graph.As(&control));
    return control->Run();
}

// The code is stored even when the result is false, so a test can see which event ended the graph.
bool StreamGraph::WaitForEnd(long timeoutMs, long* code) {
    ComPtr<IMediaEventEx> events;
    if (FAILED(graph->QueryInterface(IID_IMediaEventEx,
                                     reinterpret_cast<void**>(events.GetAddressOf()))))
        return false;
    long got = 0;
    const bool ended = events->WaitForCompletion(timeoutMs, &got) == S_OK;
    if (code)
        *code = got;
    return ended && got == EC_COMPLETE;
}

// Stopping first ends the streaming, so no SampleCB call is under way when the filters are
// released. A second call finds no graph and does nothing.
void StreamGraph::Close() {
    ComPtr<IMediaControl> control;
    if (graph && SUCCEEDED(graph.As(&control)))
        control->Stop();
    control.Reset();
    reader.Reset();
    renderer.Reset();
    grabber.Reset();
    graph.Reset();
}
