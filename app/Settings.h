// The two user settings. Each is read from an environment variable of the player's own and
// falls back to its fixed default when the variable is unset, empty or too long.
//   MARVOLET_PICTURE_FOLDER   screenshots and the open dialogs' first folder (ends in '\')
//   MARVOLET_WAV_OUTPUT_PATH  the WAV file that URL playback writes
#pragma once

const char* GetPictureFolder();   // PICTURE_FOLDER
const char* GetWavOutputPath();   // WAV_OUTPUT_PATH
