// A real graph that plays a stream from the URL reader as fast as Wine's splitter decodes it:
// the reader (with the limits the test gives), whatever the platform puts after it, a Sample
// Grabber that measures the decoded sound on its way, and a Null Renderer; no clock. The
// meter keeps figures, not the sound, so an hour of it costs no memory.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <qedit.h>
#include <wrl/client.h>

#include <mutex>
#include <string>

#include "urlreader/RangeStream.h"
#include "urlreader/UrlReader.h"
#include "urlreader/WinHttpExchange.h"

// What the decoded sound was: its length, its loudest sample and its pitch, from the first
// channel's zero crossings (counted with a hysteresis, so that noise around zero does not
// count), and where it fell silent. The pitch is taken over the sound between silences: a
// stream joined mid-frame, or the encoder's delay and padding at each join of a looped
// source, decode as a few milliseconds of silence that say nothing of the tone. Called on the
// streaming thread.
class ToneMeter : public ISampleGrabberCB {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }  // lives in the graph's holder
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SampleCB(double, IMediaSample* pSample) override;
    STDMETHODIMP BufferCB(double, BYTE*, long) override { return E_NOTIMPL; }

    // The connected type: 16-bit integer or 32-bit float samples. False for anything else.
    bool SetFormat(const WAVEFORMATEX& format);

    // A stretch without a crossing longer than this is a silence, not the tone (the tones
    // measured are 440 Hz and above: a crossing every 1.1 ms or sooner).
    static constexpr double kSilenceSeconds = 0.01;

    struct Figures {
        double seconds = 0;  // of sound decoded
        double peak = 0;     // of full scale
        double hertz = 0;    // crossings / 2 / the seconds between silences
        long long samples = 0;
        int silences = 0;           // stretches without a crossing for kSilenceSeconds
        double silentSeconds = 0;   // their length together (the stream's start included)
        double firstSilenceAt = 0;  // where the first one after the sound's start begins
    };
    Figures Read();

private:
    // A crossing at frame at, since frames after the one before; the first time the sound
    // leaves zero, at frame at.
    void Crossed(long long since, long long at);
    void Began(long long at);

    std::mutex m_lock;
    int m_channels = 0;
    int m_rate = 0;
    bool m_float = false;
    long long m_frames = 0;
    long long m_crossings = 0;     // those that end a stretch shorter than a silence
    long long m_sounding = 0;      // frames in those stretches
    long long m_lastCrossing = 0;  // the frame of the latest crossing
    int m_silences = 0;
    long long m_silentFrames = 0;
    long long m_firstSilence = -1;
    double m_peak = 0;
    int m_sign = 0;  // the first channel's last side of zero beyond the hysteresis
};

struct StreamGraph {
    // Loads the URL into a new reader, renders its pin and takes the clock away.
    HRESULT Build(const std::wstring& url, const RangeStreamLimits& limits,
                  const HttpTimeouts& timeouts = HttpTimeouts{});
    HRESULT Run();
    // Waits for the graph's end; false after timeoutMs, or when it ended in an error.
    bool WaitForEnd(long timeoutMs, long* code = nullptr);
    // Stops the graph and lets go of everything.
    void Close();
    CUrlReader* Reader() { return static_cast<CUrlReader*>(reader.Get()); }

    ToneMeter meter;  // first in, last out: the grabber holds it until the graph goes
    Microsoft::WRL::ComPtr<IGraphBuilder> graph;
    Microsoft::WRL::ComPtr<IBaseFilter> reader, grabber, renderer;
};
