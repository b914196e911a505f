/*
 * Hands out a fake filter's pins through an enumerator and joins two free pins by pointing each at
 * the other. EnumPins creates the enumerator over the filter's own pin list, and Next walks that
 * list by index, giving out one counted pin per call. Connect reads and sets the peers of both
 * pins, and ConnectedTo later reports the same peer.
 */
#include "tests/win/app/PinFakes.h"

#include <wrl/client.h>

namespace pin_fakes {

namespace {

class FakeEnumPins : public FakeUnknown<IEnumPins> {
public:
    FakeEnumPins(IBaseFilter* owner, const std::vector<FakePin*>& pins)
        : m_owner(owner), m_pins(pins) {}

    HRESULT STDMETHODCALLTYPE Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) override {
        if (!ppPins || cPins != 1)
            return E_INVALIDARG;
        // With two pins the third call ends here, with S_FALSE, a count of 0 and *ppPins left as
        // it was.
        if (m_next == m_pins.size()) {
            if (pcFetched)
                *pcFetched = 0;
            return S_FALSE;
        }
        FakePin* pin = m_pins[m_next++];
        pin->AddRef();
        *ppPins = pin;
        if (pcFetched)
            *pcFetched = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reset() override {
        m_next = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumPins**) override { return E_NOTIMPL; }

private:
    bool Offers(REFIID riid) const override { return riid == IID_IEnumPins; }

    Microsoft::WRL::ComPtr<IBaseFilter> m_owner;
    // Refers to the filter's vector rather than copying it; m_owner keeps that vector alive.
    const std::vector<FakePin*>& m_pins;
    size_t m_next = 0;
};

}  // namespace

HRESULT FakePin::ConnectedTo(IPin** ppPin) {
    if (!ppPin)
        return E_POINTER;
    *ppPin = m_peer;
    if (!m_peer)
        return VFW_E_NOT_CONNECTED;
    m_peer->AddRef();
    return S_OK;
}

HRESULT FakePin::QueryDirection(PIN_DIRECTION* pPinDir) {
    if (!pPinDir)
        return E_POINTER;
    // Only a failure code is passed on; a success code such as S_FALSE still ends in S_OK.
    if (FAILED(m_directionResult))
        return m_directionResult;
    *pPinDir = m_direction;
    return S_OK;
}

HRESULT FakeFilter::EnumPins(IEnumPins** ppEnum) {
    if (!ppEnum)
        return E_POINTER;
    if (FAILED(m_enumResult))
        return m_enumResult;
    *ppEnum = new FakeEnumPins(this, m_pins);
    return S_OK;
}

HRESULT ConnectingGraph::Connect(IPin* ppinOut, IPin* ppinIn) {
    // Only FakePins are ever handed to this graph.
    auto* out = static_cast<FakePin*>(ppinOut);
    auto* in = static_cast<FakePin*>(ppinIn);
    HRESULT hr = m_forced;
    // An existing peer on either side wins over the forced result, and neither peer changes.
    if (out->Peer() || in->Peer()) {
        hr = VFW_E_ALREADY_CONNECTED;
    } else if (hr == S_OK) {
        out->SetPeer(in);
        in->SetPeer(out);
    }
    m_results.push_back(hr);
    return hr;
}

}  // namespace pin_fakes
