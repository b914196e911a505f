// The WAV writer: uncompressed audio in (PCM of 8, 16, 24 or 32 bits, or IEEE float, plain or
// WAVE_FORMAT_EXTENSIBLE, any rate and channel count), the bytes of a WAV file out, as a byte
// stream (MEDIATYPE_Stream) for a file writer downstream.
//
// Each output sample carries its file offset as its times (start = offset, stop = offset +
// length), which is how a file writer places stream bytes. The header of an empty file goes
// as soon as the graph pauses, and is rewritten after the data of every input sample (in a
// graph without a clock, after each second of sound), so the file is a WAV file that states
// no more than it holds whenever it is cut off: a file writer is stopped before the filters
// upstream of it and takes nothing sent when streaming ends. Each sample is held
// until its start time on the graph's clock, so the file grows as the sound would have played
// (a graph without a clock is written as fast as it streams). Past the 4 GiB that RIFF sizes
// can state, the rest of the stream is dropped, the file is finished and the end of the
// stream is sent downstream.
//
// Threads and locks (those of CTransformFilter): Receive and EndOfStream run on the
// upstream's streaming thread under m_csReceive, StartStreaming and the first header on the
// thread that pauses the graph under m_csFilter (then m_csReceive) with no stream running, so
// the stream state needs no lock of its own. A sample waiting for its time holds
// m_csReceive: Stop (once the filter counts as stopped) and BeginFlush release it through
// the pacer before they take that lock or wait for the stream.
#pragma once

#include <optional>

#include "kit/TransformFilter.h"
#include "wavdest/StreamPacer.h"
#include "wavdest/WavDestClsid.h"
#include "wavdest/WavStream.h"

class CWavDestFilter final : public CTransformFilter {
public:
    // The server's create function (kit/ComServer.h).
    static CUnknown* CreateInstance(IUnknown* pUnkOuter, HRESULT* phr);

    HRESULT CheckInputType(const CMediaType* mtIn) override;
    HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
    HRESULT GetMediaType(int position, CMediaType* pMediaType) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;

    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME tStart) override;

    HRESULT Receive(IMediaSample* pSample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT StartStreaming() override;
    void ReleaseReceive() override;

protected:
    CTransformOutputPin* CreateOutputPin(HRESULT* phr) override;

private:
    explicit CWavDestFilter(IUnknown* pUnkOuter);

    // Delivers n bytes for the file offset: as many output samples as the buffers need.
    HRESULT Write(uint64_t offset, const BYTE* pData, size_t n);
    HRESULT WriteHeader(bool padded);
    // The pad byte of odd data, and the header that counts it.
    HRESULT Finish();
    // The limit is reached: the file is finished and downstream told the stream has ended.
    HRESULT EndAtLimit();

    // Samples reach the file at their time on the graph's clock, as the sound would have
    // been played; a graph without a clock is written as fast as it streams.
    CStreamPacer m_pacer;
    std::optional<wav::WavStream> m_stream;  // from the input's type, at each start
    bool m_bHeaderWritten = false;
    bool m_bEndSent = false;  // downstream has had the end of the stream since the last flush
};
