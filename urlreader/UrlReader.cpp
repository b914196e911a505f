#include "urlreader/UrlReader.h"

#include <functional>
#include <new>

#include "urlreader/HlsDecrypt.h"
#include "urlreader/HlsStream.h"
#include "urlreader/HttpUrl.h"
#include "urlreader/TransferThreads.h"

namespace {

// URLs longer than this are refused before anything goes to the network.
constexpr std::size_t kMaxUrlLength = 32767;

// How long a read may wait with no byte coming once the graph has left the running state.
constexpr std::chrono::milliseconds kPatienceLeavingRun{500};

void SendDiagnostic(const std::string& text) { OutputDebugStringA(text.c_str()); }

// AES-128 segments through the platform's CNG.
bool DecryptSegment(const std::uint8_t* key, const HlsIv& iv, const std::uint8_t* data,
                    std::size_t size, std::vector<std::uint8_t>* plain, std::string* problem) {
    HlsAesKey aes;
    return aes.Import(key, kHlsAesBlock, problem) &&
           HlsDecryptSegment(aes, iv, data, size, plain, problem);
}

// The body as it is, or, when it is an HLS playlist (whatever its name and type say), the
// presentation it describes; null after the diagnostic.
// opening is told of an HLS presentation's source while it opens (then of null), and says
// whether the open goes on.
std::unique_ptr<ByteSource> SourceOf(std::unique_ptr<RangeStream> stream, const std::wstring& url,
                                     TransferLauncher* launcher, const RangeStreamLimits& limits,
                                     const std::function<bool(HlsStream*)>& opening) {
    char head[16] = {};
    std::size_t copied = 0;
    if (stream->Read(0, sizeof head, reinterpret_cast<std::uint8_t*>(head), &copied) !=
            ReadStatus::Ok ||
        !LooksLikeHlsPlaylist(std::string_view(head, copied)))
        return std::make_unique<RangeByteSource>(std::move(stream));
    std::string text;
    for (;;) {
        const std::size_t at = text.size();
        text.resize(at + HlsStream::kReadChunk);
        const ReadStatus status = stream->Read(at, HlsStream::kReadChunk,
                                               reinterpret_cast<std::uint8_t*>(&text[at]), &copied);
        text.resize(at + copied);
        if (status != ReadStatus::Ok)
            return nullptr;
        if (copied < HlsStream::kReadChunk)
            break;
        if (text.size() > kHlsMaxPlaylistBytes) {
            SendDiagnostic("URL Reader: HLS playlist refused: longer than " +
                           std::to_string(kHlsMaxPlaylistBytes) + " bytes (" +
                           UrlForDiagnostics(url) + ")\n");
            return nullptr;
        }
    }
    // Its URIs are relative to where the redirects led.
    const std::wstring playlistUrl = stream->Url();
    stream.reset();
    auto hls = std::make_unique<HlsStream>(launcher, limits, &SendDiagnostic, &DecryptSegment);
    const bool opened = opening(hls.get()) && hls->Open(playlistUrl, text);
    opening(nullptr);
    if (!opened)
        return nullptr;
    return hls;
}

}  // namespace

CUnknown* CUrlReader::CreateInstance(IUnknown* pUnkOuter, HRESULT*) {
    RangeStreamLimits limits;
    // A developer's switch: the requests and reads, in turn, on the debugger output.
    limits.trace = GetEnvironmentVariableW(L"MARVOLET_URL_TRACE", nullptr, 0) != 0;
    return new (std::nothrow) CUrlReader(pUnkOuter, HttpTimeouts{}, limits);
}

CUrlReader::CUrlReader(IUnknown* pUnkOuter, const HttpTimeouts& timeouts,
                       const RangeStreamLimits& limits)
    : CBaseFilter(L"URL Reader", pUnkOuter, &m_csFilter, CLSID_UrlReader), m_timeouts(timeouts),
      m_limits(limits), m_pin(this, &m_csFilter, nullptr) {}

CUrlReader::~CUrlReader() = default;

HRESULT STDMETHODCALLTYPE CUrlReader::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IFileSourceFilter)
        return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
    if (riid == IID_IAMOpenProgress)
        return GetInterface(static_cast<IAMOpenProgress*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

// The first reply is waited for without the filter's lock, so the filter stays answerable
// while the network is slow.
HRESULT STDMETHODCALLTYPE CUrlReader::Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) {
    if (!pszFileName)
        return E_POINTER;
    std::wstring url(pszFileName);
    if (!IsHttpUrl(url) || url.size() > kMaxUrlLength) {
        SendDiagnostic("URL Reader: not an http or https URL (" + UrlForDiagnostics(url) + ")\n");
        return E_INVALIDARG;
    }
    CMediaType mt;
    mt.majortype = MEDIATYPE_Stream;
    if (pmt && pmt->majortype == MEDIATYPE_Stream)
        mt.subtype = pmt->subtype;
    {
        CAutoLock lock(&m_csFilter);
        if (m_stream || m_bLoading)
            return E_UNEXPECTED;  // one stream per filter
        m_bLoading = true;
        if (!m_launcher)
            m_launcher = std::make_unique<WinHttpLauncher>(m_timeouts);
    }
    auto stream = std::make_unique<RangeStream>(m_launcher.get(), m_limits, &SendDiagnostic);
    bool aborted = false;
    {
        const std::lock_guard<std::mutex> abortLock(m_csAbort);
        aborted = m_bAborted;
        m_pOpening = stream.get();
    }
    const bool opened = !aborted && stream->Open(url);
    {
        // The stream may go into an HLS presentation's source, or go; an abort from now on
        // reaches the source through the pin.
        const std::lock_guard<std::mutex> abortLock(m_csAbort);
        m_pOpening = nullptr;
    }
    std::unique_ptr<ByteSource> source;
    if (opened) {
        source =
            SourceOf(std::move(stream), url, m_launcher.get(), m_limits, [this](HlsStream* hls) {
                const std::lock_guard<std::mutex> abortLock(m_csAbort);
                m_pOpeningHls = hls;
                return !m_bAborted;
            });
    }
    CAutoLock lock(&m_csFilter);
    m_bLoading = false;
    const std::lock_guard<std::mutex> abortLock(m_csAbort);
    if (!source || m_bAborted)
        return m_bAborted ? E_ABORT : E_FAIL;
    m_stream = std::move(source);
    m_pOpened = m_stream.get();
    m_url = std::move(url);
    m_mt = std::move(mt);
    m_pin.SetStream(m_stream.get(), &m_mt);
    IncrementPinVersion();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CUrlReader::GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) {
    if (!ppszFileName)
        return E_POINTER;
    *ppszFileName = nullptr;
    if (pmt)
        *pmt = AM_MEDIA_TYPE{};  // nothing for the caller to free after a failure
    CAutoLock lock(&m_csFilter);
    if (!m_stream)
        return E_FAIL;
    const std::size_t bytes = (m_url.size() + 1) * sizeof(wchar_t);
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!copy)
        return E_OUTOFMEMORY;
    if (pmt) {
        const HRESULT hr = CopyMediaType(pmt, &m_mt);
        if (FAILED(hr)) {
            CoTaskMemFree(copy);
            return hr;
        }
    }
    memcpy(copy, m_url.c_str(), bytes);
    *ppszFileName = copy;
    return S_OK;
}

// Leaving the running state, the graph pauses every filter before it stops any: from then
// on a read that the network holds back gives up soon, since the splitter's stop waits for
// it (and ours comes after the splitter's).
HRESULT STDMETHODCALLTYPE CUrlReader::Pause() {
    CAutoLock lock(&m_csFilter);
    if (m_stream && State() == State_Running)
        m_stream->SetPatience(kPatienceLeavingRun);
    return CBaseFilter::Pause();
}

HRESULT STDMETHODCALLTYPE CUrlReader::Run(REFERENCE_TIME tStart) {
    CAutoLock lock(&m_csFilter);
    if (m_stream)
        m_stream->SetPatience(std::nullopt);
    return CBaseFilter::Run(tStart);
}

HRESULT STDMETHODCALLTYPE CUrlReader::Stop() {
    CAutoLock lock(&m_csFilter);
    if (m_stream) {
        m_stream->CancelReads();
        m_stream->SetPatience(std::nullopt);
    }
    return CBaseFilter::Stop();
}

HRESULT STDMETHODCALLTYPE CUrlReader::QueryProgress(LONGLONG* pllTotal, LONGLONG* pllCurrent) {
    if (!pllTotal || !pllCurrent)
        return E_POINTER;
    const std::lock_guard<std::mutex> lock(m_csAbort);
    *pllTotal = *pllCurrent = 0;
    const auto progressOf = [&](const auto& stream) {
        const std::uint64_t available = stream.Available();
        *pllTotal = static_cast<LONGLONG>(stream.Length().value_or(available));
        *pllCurrent = static_cast<LONGLONG>(available);
    };
    if (m_pOpening)
        progressOf(*m_pOpening);
    else if (m_pOpened)
        progressOf(*m_pOpened);
    return S_OK;
}

// Called while the graph's thread is inside Load or a connection: never takes m_csFilter.
HRESULT STDMETHODCALLTYPE CUrlReader::AbortOperation() {
    SendDiagnostic("URL Reader: the open was cancelled\n");
    {
        const std::lock_guard<std::mutex> lock(m_csAbort);
        m_bAborted = true;
        if (m_pOpening)
            m_pOpening->Detach();
        if (m_pOpeningHls)
            m_pOpeningHls->Abort();
    }
    m_pin.Abort();
    return S_OK;
}

RangeStream::Stats CUrlReader::StreamStats() {
    CAutoLock lock(&m_csFilter);
    return m_stream ? m_stream->GetStats() : RangeStream::Stats{};
}

// The pin appears once a stream is loaded, as the file reader's does.
int CUrlReader::GetPinCount() {
    CAutoLock lock(&m_csFilter);
    return m_stream ? 1 : 0;
}

CBasePin* CUrlReader::GetPin(int n) {
    CAutoLock lock(&m_csFilter);
    return m_stream && n == 0 ? &m_pin : nullptr;
}
