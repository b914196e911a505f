// The steps of the open sequence after rendering, shared by every command that opens media
// into the player's window. Each reports its own failures; a failed query returns its code,
// which ends the open, and any other failure is reported and the step goes on.
#pragma once

#include <windows.h>

class CPlayerApp;

// Makes the graph's video window a child of the main window and lays it out (OnSize).
HRESULT AttachVideoWindow(CPlayerApp& app);

// Gives the main window the video's size plus the toolbar's height; keeps its size when the
// graph has no video size to give.
HRESULT FitWindowToVideo(CPlayerApp& app);

// Reads the length into m_llDuration, the slider's range and the length label, and starts
// the position (slider and m_llSeekPos) at 0.
HRESULT ReadMediaLength(CPlayerApp& app);

// Has the graph post WM_GRAPHNOTIFY to the main window, so that a user abort stops playback.
void NotifyMainWindow(CPlayerApp& app);
