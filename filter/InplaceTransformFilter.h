// The mirror filter: an in-place video transform that overwrites the first half of each RGB
// frame's rows (memory order) with the second half mirrored. It has no class id, factory or
// registration; filtered playback makes it and adds it to its graph as "Dynamic Filter".
//
// Transform runs on the upstream's streaming thread with the kit's m_csReceive held and
// reads the input connection's type unlocked: that type changes only while the filter is
// stopped. CheckInputType runs on the connecting thread, under m_csFilter from the kit's
// connection methods and without it from a peer's QueryAccept.
#pragma once

#include "kit/TransInPlaceFilter.h"
#include "kit/TransInPlacePins.h"

class CInplaceTransformFilter : public CTransInPlaceFilter {
public:
    // The caller sets *phr to S_OK first; on return it holds S_OK or the failure met, and a
    // pin that could not be made is left for the kit to make on demand.
    CInplaceTransformFilter(IUnknown* pUnkOuter, HRESULT* phr);
    ~CInplaceTransformFilter() override;

    // Uncompressed RGB video in a VIDEOINFOHEADER; once the output is connected, only its
    // exact type.
    HRESULT CheckInputType(const CMediaType* mtIn) override;
    HRESULT Transform(IMediaSample* pSample) override;
};

class CInplaceTransformInputPin : public CTransInPlaceInputPin {
public:
    CInplaceTransformInputPin(HRESULT* phr, CInplaceTransformFilter* pFilter, LPCWSTR pName);
    ~CInplaceTransformInputPin() override;
};

class CInplaceTransformOutputPin : public CTransInPlaceOutputPin {
public:
    CInplaceTransformOutputPin(HRESULT* phr, CInplaceTransformFilter* pFilter, LPCWSTR pName);
    ~CInplaceTransformOutputPin() override;
};
