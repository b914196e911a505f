// Still pictures in the playback graph. The graph builder does not route picture files to a
// source that shows them (RenderFile fails on BMP and TIFF and shows no JPEG frame on Wine),
// so the open sequence puts the player's still-picture source (stillsource.dll) into the
// graph for them and renders its output instead. The source sends its one frame whenever the
// graph leaves the stopped state and after every seek; the video renderer keeps no frame of
// its own to repaint with, so the player has it sent again wherever the video window is
// redrawn at a new size (a playing animation sends its next frame itself).
#pragma once

#include <windows.h>
#include <dshow.h>

class CPlayerApp;

// The filter's name in the graph.
extern const wchar_t kStillSourceName[];

// Whether the file is opened as a still picture: by its extension, in any case (.bmp .jpg
// .jpeg .png .gif .tif .tiff).
bool IsStillPictureName(const wchar_t* pszFileName);

// In place of RenderFile for a still picture: creates the source (registered or beside the
// player), adds it to the graph, loads the file and renders its output. Each failure is
// reported and returned; a picture that cannot be decoded fails the load.
HRESULT RenderStillPicture(IGraphBuilder* pGB, const wchar_t* wFileName);

// The end of opening a still picture: pauses the graph, so that its frame shows at once
// while the transport stands at its start.
void CueStillPicture(CPlayerApp& app);

// Has the picture of a still-picture graph sent again at the current position, so that a
// video window that changed size shows it; an animation that plays on (its stream has not
// ended, m_bStreamEnded), and graphs of other media (m_bStillPicture), are left alone.
// Failures are reported.
void RefreshStillPicture(CPlayerApp& app);
