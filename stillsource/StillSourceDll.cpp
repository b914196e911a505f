// stillsource.dll: the in-process COM server of the still-picture source filter.
#include <windows.h>

#include "kit/ComServer.h"
#include "stillsource/StillSourceClsid.h"
#include "stillsource/StillSourceFilter.h"

const KitServerClass g_kitServerClasses[] = {
    {&CLSID_StillSource, L"Marvolet Still Picture Source", &CStillSourceFilter::CreateInstance},
};
const size_t g_kitServerClassCount = ARRAYSIZE(g_kitServerClasses);
