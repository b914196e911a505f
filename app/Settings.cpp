/*
 * Supplies a folder and an output path, each taken from an environment variable or from a fixed
 * default. Each getter owns a static buffer and a loaded flag and lends them to one helper, which
 * fills the buffer on the first call. Later calls return the same pointer, so a change to the
 * environment after that is not seen. The loaded flag is set without a lock, so the first calls
 * must not race.
 */
#include "app/Settings.h"

#include "app/Auxiliary.h"

namespace {

const char kDefaultPictureFolder[] =
    "C:\\Documents and Settings\\admin\\My Documents\\My Pictures\\";
const char kDefaultWavOutputPath[] = "C:\\Documents and Settings\\admin\\My Documents\\abc.wav";

// Read once into storage that lives as long as the program.
const char* Setting(const char* name, const char* fallback, bool folder, char (&storage)[MAX_PATH],
                    bool& loaded) {
    if (!loaded) {
        loaded = true;
        if (!ReadSettingVariable(name, folder, storage))
            lstrcpynA(storage, fallback, MAX_PATH);
    }
    return storage;
}

}  // namespace

bool ReadSettingVariable(const char* name, bool folder, char (&setting)[MAX_PATH]) {
    // One more than a path holds, so that a value too long for a path is seen as such.
    char value[MAX_PATH + 1];
    const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    if (n == 0)
        return false;
    // If the value does not fit, n is the size needed, not the length stored; testing n first
    // keeps value[n - 1] inside the buffer.
    const bool addSeparator = folder && n < sizeof value && value[n - 1] != '\\';
    // Leaves room for the terminator and an added backslash: 259 characters at most, or 258 when
    // one is added.
    const DWORD limit = MAX_PATH - 1 - (addSeparator ? 1 : 0);
    if (n > limit) {
        DebugMsg("Setting %s is longer than %lu characters; using the default\n", name, limit);
        return false;
    }
    lstrcpynA(setting, value, MAX_PATH);
    if (addSeparator) {
        // For C:\Pics n is 7, so the backslash goes to index 7 and the new terminator to 8.
        setting[n] = '\\';
        setting[n + 1] = '\0';
    }
    return true;
}

const char* GetPictureFolder() {
    static char storage[MAX_PATH];
    static bool loaded = false;
    return Setting("MARVOLET_PICTURE_FOLDER", kDefaultPictureFolder, true, storage, loaded);
}

const char* GetWavOutputPath() {
    static char storage[MAX_PATH];
    static bool loaded = false;
    return Setting("MARVOLET_WAV_OUTPUT_PATH", kDefaultWavOutputPath, false, storage, loaded);
}
