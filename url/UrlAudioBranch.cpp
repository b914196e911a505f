#include "url/UrlAudioBranch.h"

#include "app/Auxiliary.h"
#include "app/PlayerApp.h"
#include "graph/ComFactory.h"
#include "graph/OwnFilter.h"
#include "graph/VideoWindow.h"
#include "url/AudioSource.h"
#include "wavdest/WavDestClsid.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr int kMaxConnectAttempts = 3;

// Made in any case: a filter that could not be created makes the add fail and report too.
ComPtr<IBaseFilter> AddWavDest(IGraphBuilder* pGB) {
    ComPtr<IBaseFilter> pFilterWAVDest;
    Reported(CreateOwnFilter(CLSID_Z907_WAVDest, kWavDestDll, IID_IBaseFilter,
                             reinterpret_cast<void**>(pFilterWAVDest.GetAddressOf())),
             "CoCreateInstance(CLSID_Z907_WAVDest, NULL, CLSCTX_INPROC_SERVER, IID_IBaseFilter, "
             "(void **)&pFilterWAVDest)");
    if (FAILED(Reported(pGB->AddFilter(pFilterWAVDest.Get(), L"WAV Dest"),
                        "m_pGB->AddFilter(pFilterWAVDest, L\"WAV Dest\")")))
        return nullptr;
    return pFilterWAVDest;
}

ComPtr<IBaseFilter> AddFileWriter(IGraphBuilder* pGB) {
    ComPtr<IBaseFilter> pFilterFileWriter;
    Reported(CreateComObject(CLSID_Z907_FileWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(pFilterFileWriter.GetAddressOf())),
             "CoCreateInstance(CLSID_Z907_FileWriter, NULL, CLSCTX_INPROC_SERVER, "
             "IID_IBaseFilter, (void **)&pFilterFileWriter)");
    if (FAILED(Reported(pGB->AddFilter(pFilterFileWriter.Get(), L"File Writer"),
                        "m_pGB->AddFilter(pFilterFileWriter, L\"File Writer\")")))
        return nullptr;
    return pFilterFileWriter;
}

// The ACM handler's first output pin and its peer are disconnected, so that the pin is free
// for the WAV writer.
void FreeFirstOutput(CPlayerApp& app, IBaseFilter* pFilter) {
    ComPtr<IPin> pOut;
    if (app.FindNthPin(pFilter, PINDIR_OUTPUT, 0, pOut.GetAddressOf()) != S_OK)
        return;
    ComPtr<IPin> pPeer;
    if (FAILED(pOut->ConnectedTo(pPeer.GetAddressOf())) || !pPeer)
        return;
    pOut->Disconnect();
    pPeer->Disconnect();
}

// A file writer may write into an existing file without truncating it, which would leave
// the tail of an earlier, longer file behind the new data: the file goes first.
void RemoveOldFile(const wchar_t* pszPath) {
    if (DeleteFileW(pszPath))
        return;
    const DWORD err = GetLastError();
    if (err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND)
        DebugMsg("ERROR: DeleteFile() failed (Error %ld)\n", err);
}

void SetOutputFile(IBaseFilter* pFilterFileWriter, const wchar_t* wPath) {
    RemoveOldFile(wPath);
    // The message names the default path whatever the setting is.
    const char kSetFileName[] =
        "pFW->SetFileName(L\"C:\\\\Documents and Settings\\\\admin\\\\My "
        "Documents\\\\abc.wav\", NULL)";
    ComPtr<IFileSinkFilter2> pFW2;
    if (SUCCEEDED(pFilterFileWriter->QueryInterface(
            IID_IFileSinkFilter2, reinterpret_cast<void**>(pFW2.GetAddressOf()))) &&
        pFW2) {
        Reported(pFW2->SetFileName(wPath, nullptr), kSetFileName);
        return;
    }
    ComPtr<IFileSinkFilter> pFW;
    const HRESULT hr =
        Reported(pFilterFileWriter->QueryInterface(IID_IFileSinkFilter,
                                                   reinterpret_cast<void**>(pFW.GetAddressOf())),
                 "pFilterFileWriter->QueryInterface(IID_IFileSinkFilter, (void **)&pFW)");
    if (SUCCEEDED(hr) && pFW)
        Reported(pFW->SetFileName(wPath, nullptr), kSetFileName);
}

}  // namespace

void RouteAudioToWavFile(CPlayerApp& app, const wchar_t* pszPath) {
    IGraphBuilder* pGB = app.m_pGB.Get();
    const ComPtr<IBaseFilter> pAcmHandler = FindFilter(pGB, L"ASF ACM Handler");
    const ComPtr<IBaseFilter> pFilterWAVDest = AddWavDest(pGB);
    const ComPtr<IBaseFilter> pFilterFileWriter = AddFileWriter(pGB);

    // The sound's source is found before its renderer goes, which disconnects it.
    const ComPtr<IBaseFilter> pAudioRenderer = FindAudioRenderer(pGB);
    ComPtr<IBaseFilter> pAudioSource = pAcmHandler;
    if (!pAudioSource && pAudioRenderer)
        pAudioSource = UpstreamFilter(app, pAudioRenderer.Get());
    if (pAudioRenderer)
        pGB->RemoveFilter(pAudioRenderer.Get());
    if (pAcmHandler)
        FreeFirstOutput(app, pAcmHandler.Get());
    if (!pAudioSource && !pAudioRenderer)
        pAudioSource = FindFreeAudioOutput(pGB, pFilterWAVDest.Get(), pFilterFileWriter.Get());

    if (pFilterFileWriter)
        SetOutputFile(pFilterFileWriter.Get(), pszPath);
    if (pAudioSource && pFilterWAVDest)
        ConnectFilterPins(pGB, pAudioSource.Get(), pFilterWAVDest.Get(), kMaxConnectAttempts);
    if (pFilterWAVDest && pFilterFileWriter)
        ConnectFilterPins(pGB, pFilterWAVDest.Get(), pFilterFileWriter.Get(), kMaxConnectAttempts);
}
