// The filters an ordinary playback graph holds before its file is rendered: the Sample
// Grabber, which keeps the latest 24-bit RGB frame for screenshots, the GDI video renderer,
// and the shared audio renderer (graph/SharedAudioRenderer.h).
#pragma once

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

// Creates the Sample Grabber into pSG (left empty when that fails), adds it to the graph as
// "SampleGrabber" and sets it to buffer RGB24 video. Every failure is reported; none stops
// the open, since the file plays without the grabber.
void AddSampleGrabber(IGraphBuilder* pGB, Microsoft::WRL::ComPtr<IBaseFilter>& pSG);

// Adds the GDI video renderer as "Video Renderer", so that rendering picks it over the
// default renderer, which draws nothing once its window is owned by ours (Wine). Empty when
// it could not be created or added (reported); the graph then falls back to its default.
Microsoft::WRL::ComPtr<IBaseFilter> AddVideoRenderer(IGraphBuilder* pGB);

// After rendering: takes a renderer out again when its input pin stayed unconnected (a file
// without video, or without sound), so that the graph's IVideoWindow does not lead to a
// renderer with nothing to show, nor a clock to a renderer with nothing to play. pszName names
// it in the messages ("pVideoRenderer"). Failures are reported and leave the renderer there.
void RemoveRendererIfUnused(IGraphBuilder* pGB, IBaseFilter* pRenderer, const char* pszName);
