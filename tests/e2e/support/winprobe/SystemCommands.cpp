/*
 * Answers queries about processes, shortcuts and COM classes, each as one JSON object. The process
 * and module lists share Snapshot and the same First/Next walk, which sorts a finished list from a
 * failed one by the last error. Most failed calls go to CheckWin32 or CheckHr under the call's
 * name, but an unreadable image path becomes an empty string and a failed COM creation is itself
 * the answer. ShortcutCommand and CreateCommand need COM already initialised on the calling
 * thread.
 */
#include "winprobe/Commands.h"
#include "winprobe/Json.h"

#include <objbase.h>
#include <shlobj.h>
#include <tlhelp32.h>
#include <wrl/client.h>

#include <cstdint>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// Owns the snapshot handle for one scope. Copying is deleted because a second owner would close
// the same handle again.
class Snapshot {
public:
    Snapshot(DWORD flags, DWORD pid) {
        // A module snapshot fails with ERROR_BAD_LENGTH while the process is loading modules.
        for (int tries = 0; tries < 10; ++tries) {
            handle_ = CreateToolhelp32Snapshot(flags, pid);
            // Only ERROR_BAD_LENGTH earns another try. Any other error leaves at once, with its
            // code still in place for CheckWin32.
            if (handle_ != INVALID_HANDLE_VALUE || GetLastError() != ERROR_BAD_LENGTH)
                break;
            Sleep(20);
        }
        CheckWin32(handle_ != INVALID_HANDLE_VALUE, "CreateToolhelp32Snapshot");
    }
    ~Snapshot() { CloseHandle(handle_); }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// The full path of a process's image, or "" when the process cannot be opened (it may have
// ended since the snapshot).
std::wstring ImagePath(DWORD pid) {
    // The limited right is enough for the image name and is granted for more processes than the
    // full query right.
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return L"";
    wchar_t path[MAX_PATH];
    // Goes in as the buffer's capacity and comes back as the path's length without the terminator.
    // A path that does not fit makes the call fail, which gives "".
    DWORD size = MAX_PATH;
    const bool ok = QueryFullProcessImageNameW(process, 0, path, &size) != FALSE;
    CloseHandle(process);
    return ok ? std::wstring(path, size) : L"";
}

}  // namespace

std::string ProcessesCommand(const Args&) {
    Snapshot snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    // The walk fails on its first call unless the structure states its size.
    entry.dwSize = sizeof entry;
    std::vector<std::string> items;
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more;
         more = Process32NextW(snapshot.Get(), &entry)) {
        items.push_back(JsonObject()
                            .Number("pid", entry.th32ProcessID)
                            .Text("exe", entry.szExeFile)
                            .Text("path", ImagePath(entry.th32ProcessID))
                            .Str());
    }
    // FALSE ends the loop both at the end of the list and on an error. ImagePath may change the
    // last error too, but the Process32NextW call that ends the loop comes after it.
    CheckWin32(GetLastError() == ERROR_NO_MORE_FILES, "Process32Next");
    return JsonObject().Raw("processes", JsonArray(items)).Str();
}

std::string ModulesCommand(const Args& args) {
    // With both flags a 64-bit caller also gets the 32-bit modules of a 32-bit process. A pid of 0
    // means the calling process.
    Snapshot snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, static_cast<DWORD>(args.Number(0)));
    MODULEENTRY32W entry{};
    entry.dwSize = sizeof entry;
    std::vector<std::string> items;
    for (BOOL more = Module32FirstW(snapshot.Get(), &entry); more;
         more = Module32NextW(snapshot.Get(), &entry))
        items.push_back(JsonText(entry.szExePath));
    CheckWin32(GetLastError() == ERROR_NO_MORE_FILES, "Module32Next");
    return JsonObject().Raw("modules", JsonArray(items)).Str();
}

std::string ShortcutCommand(const Args& args) {
    ComPtr<IShellLinkW> link;
    CheckHr(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                             reinterpret_cast<void**>(link.GetAddressOf())),
            "CoCreateInstance(ShellLink)");
    ComPtr<IPersistFile> file;
    CheckHr(link.As(&file), "QueryInterface(IPersistFile)");
    // Link and file are two interfaces of one object, so loading through file fills what the
    // getters of link read below.
    CheckHr(file->Load(args.Text(0).c_str(), STGM_READ), "IPersistFile::Load");
    wchar_t target[MAX_PATH] = L"";
    wchar_t arguments[1024] = L"";
    wchar_t folder[MAX_PATH] = L"";
    // SLGP_RAWPATH gives the path as stored, with environment variables such as %windir% left
    // unexpanded.
    CheckHr(link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH), "IShellLink::GetPath");
    CheckHr(link->GetArguments(arguments, 1024), "IShellLink::GetArguments");
    CheckHr(link->GetWorkingDirectory(folder, MAX_PATH), "IShellLink::GetWorkingDirectory");
    return JsonObject()
        .Text("target", target)
        .Text("arguments", arguments)
        .Text("folder", folder)
        .Str();
}

std::string CreateCommand(const Args& args) {
    CLSID clsid;
    CheckHr(CLSIDFromString(args.Text(0).c_str(), &clsid), "CLSIDFromString");
    ComPtr<IUnknown> object;
    // The result is reported, not checked, so a class that cannot be created is still a valid
    // reply. The object is released on return.
    const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                        reinterpret_cast<void**>(object.GetAddressOf()));
    // Going through unsigned long stops the sign from spreading into 64 bits: 0x80040154 is
    // written as 2147746132, not as a negative number.
    return JsonObject().Number("hr", static_cast<long long>(static_cast<unsigned long>(hr))).Str();
}

std::string MemoryCommand(const Args& args) {
    HANDLE process =
        OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, static_cast<DWORD>(args.Number(0)));
    CheckWin32(process != nullptr, "OpenProcess");
    // Every region of the address space, as far as the process's own addresses go.
    unsigned long long committed = 0, reserved = 0, largestFree = 0;
    unsigned long long address = 0;
    MEMORY_BASIC_INFORMATION mbi;
    while (VirtualQueryEx(process, reinterpret_cast<LPCVOID>(static_cast<uintptr_t>(address)), &mbi,
                          sizeof mbi) == sizeof mbi) {
        const unsigned long long size = mbi.RegionSize;
        // The state left for the last branch is MEM_FREE. Committed and reserved sizes are summed,
        // but free ones are not: free regions of 64 KiB and 1 MiB give 1048576, the largest single
        // gap.
        if (mbi.State == MEM_COMMIT)
            committed += size;
        else if (mbi.State == MEM_RESERVE)
            reserved += size;
        else if (size > largestFree)
            largestFree = size;
        // The sum is made in 64 bits so that a 32-bit build does not wrap at the top: base
        // 0xFFFF0000 plus 0x10000 is 0x100000000, above UINTPTR_MAX, and the walk ends. In a
        // 64-bit build a wrapped sum is caught by the test against address.
        const unsigned long long next =
            reinterpret_cast<uintptr_t>(mbi.BaseAddress) + static_cast<unsigned long long>(size);
        if (next <= address || next > UINTPTR_MAX)
            break;
        address = next;
    }
    CloseHandle(process);
    return JsonObject()
        .Number("committed", static_cast<long long>(committed))
        .Number("reserved", static_cast<long long>(reserved))
        .Number("largest_free", static_cast<long long>(largestFree))
        .Str();
}
