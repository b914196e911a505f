#include "app/Settings.h"

#include <windows.h>

#include "app/Auxiliary.h"

namespace {

const char kDefaultPictureFolder[] = "C:\\Documents and Settings\\admin\\My Documents\\My Pictures\\";
const char kDefaultWavOutputPath[] = "C:\\Documents and Settings\\admin\\My Documents\\abc.wav";

// Reads the variable once into storage that lives as long as the program. A folder setting
// gets its trailing backslash, since file names are appended to it.
const char* ReadSetting(const char* name, const char* fallback, bool folder, char (&storage)[MAX_PATH],
                        bool& loaded) {
    if (loaded)
        return storage;
    loaded = true;
    lstrcpynA(storage, fallback, MAX_PATH);
    char value[MAX_PATH + 1];
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    if (n == 0)
        return storage;
    const DWORD limit = folder ? MAX_PATH - 2 : MAX_PATH - 1;
    if (n > limit) {
        DebugMsg("Setting %s is longer than %lu characters; using the default\n", name, limit);
        return storage;
    }
    lstrcpynA(storage, value, MAX_PATH);
    if (folder && storage[n - 1] != '\\') {
        storage[n] = '\\';
        storage[n + 1] = '\0';
    }
    return storage;
}

}  // namespace

const char* GetPictureFolder() {
    static char storage[MAX_PATH];
    static bool loaded = false;
    return ReadSetting("MARVOLET_PICTURE_FOLDER", kDefaultPictureFolder, true, storage, loaded);
}

const char* GetWavOutputPath() {
    static char storage[MAX_PATH];
    static bool loaded = false;
    return ReadSetting("MARVOLET_WAV_OUTPUT_PATH", kDefaultWavOutputPath, false, storage, loaded);
}
