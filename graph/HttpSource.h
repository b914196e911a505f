// http:// and https:// names in the playback graph. RenderFile hands every name to the
// platform's file reader, which cannot open them, so these go through the URL reader of ours
// (urlreader.dll) added to the graph as "URL Reader", whose output is rendered instead.
#pragma once

#include <windows.h>
#include <dshow.h>

// The reader's name in the graph.
extern const wchar_t kUrlReaderName[];

// Whether the name is for the URL reader: it starts with "http://" or "https://", in any case.
bool IsHttpName(const wchar_t* pszName);

// In place of RenderFile for such a name. Each failure is reported and returned; a server
// that cannot be read fails the load (the reader reports why).
HRESULT RenderHttpSource(IGraphBuilder* pGB, const wchar_t* wFileName);
