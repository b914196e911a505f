// wavdest.dll: the in-process COM server of the WAV writer. Registration writes the class
// under HKEY_CLASSES_ROOT\CLSID only; the filter is not entered in the filter mapper, so
// graph building never picks it on its own: it is in a graph only where a program puts it.
#include <windows.h>

#include "kit/ComServer.h"
#include "wavdest/WavDestFilter.h"

const KitServerClass g_kitServerClasses[] = {
    {&CLSID_WavDest, L"WAV Dest", &CWavDestFilter::CreateInstance}};
const size_t g_kitServerClassCount = ARRAYSIZE(g_kitServerClasses);
