// Finding where a rendered graph's sound comes from, so that the URL graph can lead it into
// the WAV writer instead of the speakers. Lookups only: nothing here changes the graph, and
// nothing is reported when a filter or pin is not there.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

class CPlayerApp;

// The filter called name, or empty.
Microsoft::WRL::ComPtr<IBaseFilter> FindFilter(IGraphBuilder* pGB, const WCHAR* name);

// The audio renderer: "Default DirectSound Device", else any filter that offers IBasicAudio
// and whose input pin carries audio. Empty when the graph plays no sound (no sound device).
Microsoft::WRL::ComPtr<IBaseFilter> FindAudioRenderer(IGraphBuilder* pGB);

// The filter whose output is connected to pFilter's first input pin, or empty.
Microsoft::WRL::ComPtr<IBaseFilter> UpstreamFilter(CPlayerApp& app, IBaseFilter* pFilter);

// A filter of the graph, other than pExclude1 and pExclude2, with an unconnected output pin
// that offers audio; empty when there is none.
Microsoft::WRL::ComPtr<IBaseFilter> FindFreeAudioOutput(IGraphBuilder* pGB, IBaseFilter* pExclude1,
                                                        IBaseFilter* pExclude2);
