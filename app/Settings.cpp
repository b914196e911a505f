#include "app/Settings.h"

#include "app/Auxiliary.h"

namespace {

const wchar_t kDefaultPictureFolder[] =
    L"C:\\Documents and Settings\\admin\\My Documents\\My Pictures\\";
const wchar_t kDefaultWavOutputPath[] = L"C:\\Documents and Settings\\admin\\My Documents\\abc.wav";

// Read once into storage that lives as long as the program.
const wchar_t* Setting(const wchar_t* name, const wchar_t* fallback, bool folder,
                       wchar_t (&storage)[MAX_PATH], bool& loaded) {
    if (!loaded) {
        loaded = true;
        if (!ReadSettingVariable(name, folder, storage))
            lstrcpynW(storage, fallback, MAX_PATH);
    }
    return storage;
}

}  // namespace

bool ReadSettingVariable(const wchar_t* name, bool folder, wchar_t (&setting)[MAX_PATH]) {
    // One more than a path holds, so that a value too long for a path is seen as such.
    wchar_t value[MAX_PATH + 1];
    const DWORD n = GetEnvironmentVariableW(name, value, ARRAYSIZE(value));
    if (n == 0)
        return false;
    const bool addSeparator = folder && n < ARRAYSIZE(value) && value[n - 1] != L'\\';
    const DWORD limit = MAX_PATH - 1 - (addSeparator ? 1 : 0);
    if (n > limit) {
        DebugMsg("Setting %s is longer than %lu characters; using the default\n",
                 Utf8(name).c_str(), limit);
        return false;
    }
    lstrcpynW(setting, value, MAX_PATH);
    if (addSeparator) {
        setting[n] = L'\\';
        setting[n + 1] = L'\0';
    }
    return true;
}

const wchar_t* GetPictureFolder() {
    static wchar_t storage[MAX_PATH];
    static bool loaded = false;
    return Setting(L"MARVOLET_PICTURE_FOLDER", kDefaultPictureFolder, true, storage, loaded);
}

const wchar_t* GetWavOutputPath() {
    static wchar_t storage[MAX_PATH];
    static bool loaded = false;
    return Setting(L"MARVOLET_WAV_OUTPUT_PATH", kDefaultWavOutputPath, false, storage, loaded);
}
