// Volume and balance steps. Each keeps its own level (m_fAudioLevel, m_fBalanceLevel), so
// a volume step never shifts the balance and the other way round.
#include "app/Auxiliary.h"
#include "app/PlayerApp.h"
#include "graph/AudioLevel.h"

using Microsoft::WRL::ComPtr;

namespace {

// S_OK with pBA set, or the code that ends the step.
HRESULT QueryBasicAudio(IGraphBuilder* pGB, ComPtr<IBasicAudio>& pBA)
{
    HRESULT hr = pGB->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(pBA.GetAddressOf()));
    if (FAILED(hr)) {
        DebugMsg("FAILED(hr=0x%x) in m_pGB->QueryInterface(IID_IBasicAudio, (void **)&pBA)\n", hr);
        return hr;
    }
    return pBA ? S_OK : E_FAIL;
}

}  // namespace

HRESULT CPlayerApp::OnVolume(BOOL bUp)
{
    if (!m_pGB)
        return E_ABORT;
    ComPtr<IBasicAudio> pBA;
    HRESULT hr = QueryBasicAudio(m_pGB.Get(), pBA);
    if (FAILED(hr))
        return hr;
    // Stepped before the call: a failed call keeps the new level.
    m_fAudioLevel = StepAudioLevel(m_fAudioLevel, bUp != FALSE);
    hr = pBA->put_Volume(VolumeForLevel(m_fAudioLevel));
    if (FAILED(hr)) {
        DebugMsg("FAILED(hr=0x%x) in pBA->put_Volume((long)lfVolume)\n", hr);
        return hr;
    }
    return S_OK;
}

HRESULT CPlayerApp::OnBalance(BOOL bRight)
{
    if (!m_pGB)
        return E_ABORT;
    ComPtr<IBasicAudio> pBA;
    HRESULT hr = QueryBasicAudio(m_pGB.Get(), pBA);
    if (FAILED(hr))
        return hr;
    m_fBalanceLevel = StepAudioLevel(m_fBalanceLevel, bRight != FALSE);
    hr = pBA->put_Balance(BalanceForLevel(m_fBalanceLevel));
    if (FAILED(hr)) {
        DebugMsg("FAILED(hr=0x%x) in pBA->put_Balance((long)lfBalance)\n", hr);
        return hr;
    }
    return S_OK;
}
