#include "winprobe/Commands.h"
#include "winprobe/Json.h"

std::string OpenFileCommand(const Args& args) {
    // As a reader that lets everyone else in would: refused only while a writer shares nothing.
    HANDLE file = CreateFileW(args.Text(0).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    if (file != INVALID_HANDLE_VALUE)
        CheckWin32(CloseHandle(file) != FALSE, "CloseHandle");
    return JsonObject()
        .Flag("opened", error == ERROR_SUCCESS)
        .Number("last_error", static_cast<long long>(error))
        .Str();
}
