// The two user settings. Each is read from an environment variable of the player's own and
// falls back to its fixed default when the variable is unset, empty or too long.
//   MARVOLET_PICTURE_FOLDER   screenshots and the open dialogs' first folder (ends in '\')
//   MARVOLET_WAV_OUTPUT_PATH  the WAV file that URL playback writes
// Both are wide, as the environment keeps them: a folder of any name can be set.
#pragma once

#include <windows.h>

const wchar_t* GetPictureFolder();  // PICTURE_FOLDER
const wchar_t* GetWavOutputPath();  // WAV_OUTPUT_PATH

// The setting that the environment variable name gives, into setting: false, with setting
// untouched, when the variable is unset, empty or too long for a Windows path. A folder gets
// its trailing backslash, since file names are appended to it.
bool ReadSettingVariable(const wchar_t* name, bool folder, wchar_t (&setting)[MAX_PATH]);
