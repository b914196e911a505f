// Volume and balance steps. Each keeps its own level (m_fAudioLevel, m_fBalanceLevel), so
// a volume step never shifts the balance and the other way round.
#include "app/Auxiliary.h"
#include "app/PlayerApp.h"
#include "graph/AudioLevel.h"

using Microsoft::WRL::ComPtr;

namespace {

// S_OK with pBA set, or the code that ends the step.
HRESULT QueryBasicAudio(IGraphBuilder* pGB, ComPtr<IBasicAudio>& pBA) {
    HRESULT hr = pGB->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(pBA.GetAddressOf()));
    if (FAILED(hr)) {
        DebugMsg("FAILED(hr=0x%x) in m_pGB->QueryInterface(IID_IBasicAudio, (void **)&pBA)\n", hr);
        return hr;
    }
    return pBA ? S_OK : E_FAIL;
}

using PutLevel = HRESULT (STDMETHODCALLTYPE IBasicAudio::*)(long);

// One step of a level, then the call that applies it. The level is stepped before the call:
// a failed call keeps the new level.
HRESULT StepAndApply(IGraphBuilder* pGB, float& fLevel, bool bUp, std::int32_t (*toValue)(float),
                     PutLevel put, const char* pszCall) {
    if (!pGB)
        return E_ABORT;
    ComPtr<IBasicAudio> pBA;
    HRESULT hr = QueryBasicAudio(pGB, pBA);
    if (FAILED(hr))
        return hr;
    fLevel = StepAudioLevel(fLevel, bUp);
    hr = (pBA.Get()->*put)(toValue(fLevel));
    if (FAILED(hr)) {
        DebugMsg("FAILED(hr=0x%x) in %s\n", hr, pszCall);
        return hr;
    }
    return S_OK;
}

}  // namespace

HRESULT CPlayerApp::OnVolume(BOOL bUp) {
    return StepAndApply(m_pGB.Get(), m_fAudioLevel, bUp != FALSE, VolumeForLevel,
                        &IBasicAudio::put_Volume, "pBA->put_Volume((long)lfVolume)");
}

HRESULT CPlayerApp::OnBalance(BOOL bRight) {
    return StepAndApply(m_pGB.Get(), m_fBalanceLevel, bRight != FALSE, BalanceForLevel,
                        &IBasicAudio::put_Balance, "pBA->put_Balance((long)lfBalance)");
}
