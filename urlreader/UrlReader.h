// The URL reader: a source filter for http:// and https:// names, the network's counterpart
// of the platform's file reader. IFileSourceFilter::Load takes the URL and waits for the
// server's first reply; the one output pin, "Output", then offers the stream as
// MEDIATYPE_Stream through IAsyncReader, so that the platform's splitters pull from it as
// from a file.
//
// IAMOpenProgress lets a player cancel an open that waits on the network: AbortOperation ends
// the waits of a Load and of every read at once, and the filter takes no connection again.
//
// Threads and locks: the IBaseFilter and IFileSourceFilter methods run on the graph's
// threads under m_csFilter. IAMOpenProgress runs on any thread under m_csAbort alone, since
// a connection holds m_csFilter while its peer reads. The pin's reads run on the splitter's threads and take only the
// stream's own lock, never m_csFilter, so Stop (which ends every read waiting on the
// network) never waits for one.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "kit/BaseFilter.h"
#include "kit/MediaType.h"
#include "urlreader/ByteSource.h"
#include "urlreader/HlsStream.h"
#include "urlreader/UrlReaderClsid.h"
#include "urlreader/UrlReaderPin.h"
#include "urlreader/WinHttpExchange.h"

class WinHttpLauncher;

class CUrlReader final : public CBaseFilter, public IFileSourceFilter, public IAMOpenProgress {
public:
    // The server's create function (kit/ComServer.h).
    static CUnknown* CreateInstance(IUnknown* pUnkOuter, HRESULT* phr);

    // Tests build one with short timeouts and small limits.
    CUrlReader(IUnknown* pUnkOuter, const HttpTimeouts& timeouts, const RangeStreamLimits& limits);
    ~CUrlReader() override;

    KIT_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IFileSourceFilter
    HRESULT STDMETHODCALLTYPE Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;

    // IAMOpenProgress: the bytes come so far of the stream's length (0 before the first
    // reply; the bytes come so far while the length is unknown), and the cancel.
    HRESULT STDMETHODCALLTYPE QueryProgress(LONGLONG* pllTotal, LONGLONG* pllCurrent) override;
    HRESULT STDMETHODCALLTYPE AbortOperation() override;

    // Reads waiting on the network end soon after the graph leaves the running state, and at
    // once when it stops.
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME tStart) override;

    // The loaded stream's figures (all zero before a Load), for tests and benchmarks.
    RangeStream::Stats StreamStats();

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;

private:
    CCritSec m_csFilter;
    const HttpTimeouts m_timeouts;
    const RangeStreamLimits m_limits;
    // Declared in this order so that the stream goes first and its launcher after it.
    std::unique_ptr<WinHttpLauncher> m_launcher;
    std::unique_ptr<ByteSource> m_stream;  // set once Load succeeded
    bool m_bLoading = false;               // a Load waits for the network
    std::wstring m_url;
    CMediaType m_mt;
    CUrlReaderPin m_pin;
    std::mutex m_csAbort;
    bool m_bAborted = false;             // under m_csAbort
    RangeStream* m_pOpening = nullptr;   // under m_csAbort: Load's stream, from its start on
    HlsStream* m_pOpeningHls = nullptr;  // under m_csAbort: an HLS presentation Load opens
    ByteSource* m_pOpened = nullptr;     // under m_csAbort: m_stream, once Load succeeded
};
