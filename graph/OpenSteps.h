// The steps of the open sequence after rendering, shared by every command that opens media
// into the player's window. Each reports its own failures; a failed query returns its code,
// which ends the open, and any other failure is reported and the step goes on.
#pragma once

#include <windows.h>

class CPlayerApp;

// Sets the main window's caption to the text of the media just chosen, with the password of a
// URL's user information masked ("user:***@host"), and repaints it; window failures are
// reported and do not stop the open.
void ShowInCaption(HWND hWnd, const wchar_t* pszText);

// Creates the filter graph manager into m_pGB (a failure reported and returned) and marks the
// new graph as stopped at its start, so that the first Play starts the clock from zero.
HRESULT CreateFilterGraph(CPlayerApp& app);

// Lets go of a graph whose render step was given up (it is still in use on the render
// thread, which releases it), with everything the player holds of it: the grabber and the
// shared audio renderer, which a new one replaces. Nothing is called on the graph.
void AbandonGraph(CPlayerApp& app);

// Makes the graph's video window a child of the main window and lays it out (OnSize).
HRESULT AttachVideoWindow(CPlayerApp& app);

// Sizes the main window so that the area below the toolbar has the video's display size
// (graph/WindowFit.h); keeps its size when the graph has no video size to give.
HRESULT FitWindowToVideo(CPlayerApp& app);

// Reads the length into m_llDuration, the slider's range and the length label, and starts
// the position (slider and m_llSeekPos) at 0.
HRESULT ReadMediaLength(CPlayerApp& app);

// Has the graph post WM_GRAPHNOTIFY to the main window, so that a user abort stops playback.
// A failed query of the event interface is reported and its code returned; a failed
// registration is reported only.
HRESULT NotifyMainWindow(CPlayerApp& app);

// Registers the graph in the running object table, into m_dwGraphRegister (0 on failure,
// which is reported).
void RegisterGraph(CPlayerApp& app);
