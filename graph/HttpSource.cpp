/*
 * Picks out names by their URL scheme and passes them to RenderOwnSource with a fixed description
 * of the URL reader.
 */
#include "graph/HttpSource.h"

#include <string>

#include "graph/OwnSource.h"
#include "urlreader/HttpUrl.h"
#include "urlreader/UrlReaderClsid.h"

const wchar_t kUrlReaderName[] = L"URL Reader";

bool IsHttpName(const wchar_t* pszName) { return pszName && IsHttpUrl(std::wstring(pszName)); }

HRESULT RenderHttpSource(IGraphBuilder* pGB, const wchar_t* wFileName) {
    // The last two strings are only diagnostic text; the calls themselves are made in
    // RenderOwnSource.
    static const OwnSourceClass kUrlReader = {
        &CLSID_UrlReader, kUrlReaderDll, kUrlReaderName,
        "CreateOwnFilter(CLSID_UrlReader, L\"urlreader.dll\", IID_IBaseFilter, (void **)&pSource)",
        "m_pGB->AddFilter(pSource, L\"URL Reader\")"};
    return RenderOwnSource(pGB, kUrlReader, wFileName);
}
