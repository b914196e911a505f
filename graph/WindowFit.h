// The main window sized to its video and kept to sizes its controls fit in, and the picture
// placed inside the video window with its display aspect (graph/VideoFit.h does the sums).
#pragma once

#include <windows.h>
#include <dshow.h>

#include "graph/VideoFit.h"

// The display size of the graph's video: IBasicVideo's native size, widened by the picture
// aspect ratio that the renderer's input type states (VIDEOINFOHEADER2), else square pixels.
// False, with nothing reported, when the graph has no video size to give.
bool ReadVideoDisplaySize(IGraphBuilder* pGB, IBasicVideo* pBV, FitSize& size);

// What the main window takes around the video at its style, menu and DPI, and the toolbar's
// height and the width its controls need. A failed call is reported; false then.
bool ReadWindowFrame(HWND hWnd, HWND hToolbar, WindowFrame& frame);

// Resizes the main window so that the client area below the toolbar has the video's size
// (scaled down to the monitor's work area when it would not fit), keeping its place unless
// it must move into the work area. A menu bar that wraps at the new width is measured after
// the first resize and made up for. Failures are reported.
void FitMainWindowToVideo(HWND hWnd, HWND hToolbar, FitSize video);

// WM_GETMINMAXINFO: never smaller than the toolbar's controls and a row of video, never
// larger than the monitor's work area. Leaves the values as they are when the window has no
// toolbar yet.
void LimitMainWindowSize(HWND hWnd, HWND hToolbar, MINMAXINFO* pInfo);

// The graph's video window while the main window owns it: its one child besides the toolbar.
// Null when there is none.
HWND OwnedVideoWindow(HWND hWnd, HWND hToolbar);

// Places the picture in a video window of width x height: its display aspect kept, centred
// (IBasicVideo::SetDestinationPosition), and the rest of the window painted black, now and
// whenever it is erased (the renderer leaves what was there before). hVideo may be null: the
// bars are then left alone. Nothing is done for a graph without video; a refused placement
// is reported and returned.
HRESULT PlacePicture(IGraphBuilder* pGB, HWND hVideo, long width, long height);
