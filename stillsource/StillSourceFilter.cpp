/*
 * Takes a picture file through IFileSourceFilter, decodes it and keeps the result for the output
 * pin to offer. A new filter is empty; Load fills m_picture and m_pszFileName together, then has
 * the pin reset its positions and mark its media types as changed. GetCurFile hands back the name
 * and the pin's preferred type. Both hold m_csFilter, the lock the pin is built with as well, so a
 * caller sees either no file or a whole one. Names handed out are CoTaskMem copies that the caller
 * frees.
 */
#include "stillsource/StillSourceFilter.h"

#include <cwchar>
#include <new>
#include <utility>

#include "stillsource/StillSourceClsid.h"

namespace {

// A task-memory copy of a file name, as IFileSourceFilter hands names out; null when out of
// memory.
LPOLESTR CopyName(LPCOLESTR pszName) {
    const size_t chars = std::wcslen(pszName) + 1;
    auto* name = static_cast<LPOLESTR>(CoTaskMemAlloc(chars * sizeof(WCHAR)));
    if (name)
        std::wmemcpy(name, pszName, chars);
    return name;
}

}  // namespace

CUnknown* CStillSourceFilter::CreateInstance(IUnknown* pUnkOuter, HRESULT* phr) {
    return new (std::nothrow) CStillSourceFilter(pUnkOuter, phr);
}

CStillSourceFilter::CStillSourceFilter(IUnknown* pUnkOuter, HRESULT* phr)
    : CBaseFilter(L"Still picture source", pUnkOuter, &m_csFilter, CLSID_StillSource),
      m_pin(this, &m_csFilter, phr) {}

CStillSourceFilter::~CStillSourceFilter() { CoTaskMemFree(m_pszFileName); }

HRESULT STDMETHODCALLTYPE CStillSourceFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IFileSourceFilter)
        return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT STDMETHODCALLTYPE CStillSourceFilter::Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE*) {
    if (!pszFileName)
        return E_POINTER;
    CAutoLock lock(&m_csFilter);
    if (!m_picture.IsEmpty())
        return E_UNEXPECTED;
    // Copied before decoding, so that running out of memory is noticed before m_picture is
    // touched. After a failed decode the copy is freed and m_picture is still empty, so Load can
    // be called again.
    LPOLESTR name = CopyName(pszFileName);
    if (!name)
        return E_OUTOFMEMORY;
    StillPicture picture;
    const HRESULT hr = DecodeStillPicture(pszFileName, &picture);
    if (FAILED(hr)) {
        CoTaskMemFree(name);
        return hr;
    }
    m_picture = std::move(picture);
    m_pszFileName = name;
    m_pin.ResetPositions();
    m_pin.IncrementMediaTypesVersion();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CStillSourceFilter::GetCurFile(LPOLESTR* ppszFileName,
                                                         AM_MEDIA_TYPE* pmt) {
    if (!ppszFileName)
        return E_POINTER;
    *ppszFileName = nullptr;
    if (pmt)
        *pmt = AM_MEDIA_TYPE{};  // nothing for the caller to free after a failure
    CAutoLock lock(&m_csFilter);
    if (!m_pszFileName)
        return E_FAIL;
    CMediaType type;
    if (pmt) {
        const HRESULT hr = m_pin.GetMediaType(0, &type);
        if (FAILED(hr))
            return hr;
    }
    // Goes to the caller only as the last step: on a failure after this point the copy is freed
    // here and *ppszFileName stays null.
    LPOLESTR name = CopyName(m_pszFileName);
    if (!name)
        return E_OUTOFMEMORY;
    // The preferred output type stands for the file's.
    if (pmt) {
        const HRESULT hr = CopyMediaType(pmt, &type);
        if (FAILED(hr)) {
            CoTaskMemFree(name);
            return hr;
        }
    }
    *ppszFileName = name;
    return S_OK;
}
