// The still-picture source filter: IFileSourceFilter::Load decodes a picture file
// (stillsource/StillPicture.h) and the output pin (stillsource/StillOutputPin.h) offers it
// as uncompressed RGB video: one frame with a duration of 0, or an animated GIF's frames at
// their times. A picture that cannot be decoded, or is out of bounds, fails Load, so the
// filter has nothing to connect.
//
// IFileSourceFilter and the IBaseFilter methods run on application threads under m_csFilter.
#pragma once

#include "kit/BaseFilter.h"
#include "stillsource/StillOutputPin.h"
#include "stillsource/StillPicture.h"

class CStillSourceFilter final : public CBaseFilter, public IFileSourceFilter {
public:
    // The class factory's creation function (kit/ComServer.h). Construction cannot fail.
    static CUnknown* CreateInstance(IUnknown* pUnkOuter, HRESULT* phr);

    CStillSourceFilter(IUnknown* pUnkOuter, HRESULT* phr);
    ~CStillSourceFilter() override;

    KIT_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }

    // IFileSourceFilter. Load takes one file per filter: a second Load is E_UNEXPECTED.
    // The media type is not looked at; the picture's format decides.
    HRESULT STDMETHODCALLTYPE Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;

    // The decoded picture; empty before a successful Load. Read under m_csFilter or while
    // streaming (it does not change once loaded; an animation's canvas is the delivery
    // thread's while streaming).
    const StillPicture& Picture() const { return m_picture; }

private:
    CCritSec m_csFilter;
    CStillOutputPin m_pin;
    StillPicture m_picture;
    LPOLESTR m_pszFileName = nullptr;  // CoTaskMem, owned
};
