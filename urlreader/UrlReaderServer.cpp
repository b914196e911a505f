// urlreader.dll: the in-process COM server of the URL reader. Registration writes the class
// under HKEY_CLASSES_ROOT\CLSID only: the filter is not in the filter mapper, so graph
// building never picks it on its own; the player adds it for http:// and https:// names.
#include <windows.h>

#include "kit/ComServer.h"
#include "urlreader/UrlReader.h"

const KitServerClass g_kitServerClasses[] = {
    {&CLSID_UrlReader, L"URL Reader", &CUrlReader::CreateInstance}};
const size_t g_kitServerClassCount = ARRAYSIZE(g_kitServerClasses);
