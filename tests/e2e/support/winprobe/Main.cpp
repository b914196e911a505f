// winprobe: looks at and drives other processes' windows and graphs for the end-to-end tests.
// Either one command from the command line, or one command per stdin line with its words
// separated by tabs; each command answers with one line of JSON on stdout.
#include "winprobe/Commands.h"
#include "winprobe/Json.h"

#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Ties a command word to its function. Run compares names exactly, so case matters.
struct CommandEntry {
    const wchar_t* name;
    std::string (*run)(const Args&);
};

const CommandEntry COMMANDS[] = {
    {L"find", FindCommand},
    {L"wait", WaitCommand},
    {L"waitgone", WaitGoneCommand},
    {L"list", ListCommand},
    {L"info", InfoCommand},
    {L"children", ChildrenCommand},
    {L"text", TextCommand},
    {L"settext", SetTextCommand},
    {L"send", SendCommand},
    {L"post", PostCommand},
    {L"show", ShowCommand},
    {L"activate", ActivateCommand},
    {L"redraw", RedrawCommand},
    {L"place", PlaceCommand},
    {L"screen", ScreenCommand},
    {L"cursor", CursorCommand},
    {L"window", HelperWindowCommand},
    {L"toolbar", ToolbarCommand},
    {L"trackbar", TrackbarCommand},
    {L"dlgfolder", DialogFolderCommand},
    {L"openfile", OpenFileCommand},
    {L"rot", RotCommand},
    {L"forget", ForgetCommand},
    {L"filter", FilterCommand},
    {L"graphstate", GraphStateCommand},
    {L"slide", SlideCommand},
    {L"processes", ProcessesCommand},
    {L"modules", ModulesCommand},
    {L"memory", MemoryCommand},
    {L"shortcut", ShortcutCommand},
    {L"create", CreateCommand},
    {L"trustroot", TrustRootCommand},
};

// Runs one command and turns a ProbeError into an error reply, so a failed command does not end a
// session. The first word selects the command and is removed, so argument 0 is the word after it.
std::string Run(std::vector<std::wstring> words) {
    try {
        if (words.empty())
            throw ProbeError("empty command");
        std::wstring name = words.front();
        words.erase(words.begin());
        for (const CommandEntry& command : COMMANDS) {
            // Moving the words out inside the loop is fine because the match returns at once.
            if (name == command.name)
                return command.run(Args(std::move(words)));
        }
        throw ProbeError("unknown command");
    } catch (const ProbeError& error) {
        return JsonObject().Text("error", Widen(error.what())).Str();
    }
}

// Flushes after each line, because output to a pipe is buffered and a reader waiting for the reply
// would otherwise hang.
void Reply(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Keeps empty words, so arguments hold their positions: "settext", a number and nothing after the
// last tab still make three words.
std::vector<std::wstring> SplitTabs(const std::string& line) {
    std::vector<std::wstring> words;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        // Without another tab, tab is npos and the count runs past the end; substr cuts it to the
        // rest of the line.
        words.push_back(Widen(line.substr(start, tab - start)));
        if (tab == std::string::npos)
            return words;
        start = tab + 1;
    }
}

// Balances CoInitializeEx with CoUninitialize only if it succeeded, which includes S_FALSE.
// Copying is disabled because a copy would uninitialize twice.
class ComApartment {
public:
    ComApartment() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComApartment() {
        if (SUCCEEDED(hr_))
            CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    HRESULT Result() const { return hr_; }

private:
    HRESULT hr_;
};

// Owns the array that CommandLineToArgvW allocates as a single block, freed with one LocalFree.
// Check Valid before calling Words, which reads argv_ without a test.
class CommandLine {
public:
    CommandLine() : argv_(CommandLineToArgvW(GetCommandLineW(), &argc_)) {}
    ~CommandLine() { LocalFree(argv_); }
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;
    bool Valid() const { return argv_ != nullptr; }
    std::vector<std::wstring> Words() const {
        // Starts at 1 to leave out the program name.
        return std::vector<std::wstring>(argv_ + 1, argv_ + argc_);
    }

private:
    // Must stay declared before argv_. Members are initialized in this order, so the 0 is set
    // first and CommandLineToArgvW then writes the real count over it.
    int argc_ = 0;
    LPWSTR* argv_;
};

// In the screen's pixels, as the player and the screenshots are: a DPI-unaware process's window
// calls are scaled to 96 dpi by the system (Wine scales SetWindowPos, for one) when the DPI is
// another. Per-monitor awareness where the system has it, else the system DPI's.
bool BecomeDpiAware() {
    using SetContextFn = BOOL(WINAPI*)(HANDLE);
    HMODULE user = GetModuleHandleW(L"user32.dll");
    const auto setContext = reinterpret_cast<SetContextFn>(reinterpret_cast<void*>(
        user ? GetProcAddress(user, "SetProcessDpiAwarenessContext") : nullptr));
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, then DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE.
    for (INT_PTR context : {-4, -3})
        if (setContext && setContext(reinterpret_cast<HANDLE>(context)))
            return true;
    return SetProcessDPIAware() != FALSE;
}

}  // namespace

int main() {
    if (!BecomeDpiAware()) {
        Reply(JsonObject()
                  .Text("error", L"the probe could not become DPI-aware")
                  .Number("lasterror", GetLastError())
                  .Str());
        return 1;
    }
    ComApartment com;
    if (FAILED(com.Result())) {
        Reply(JsonObject().Text("error", L"CoInitializeEx failed").Str());
        return 1;
    }
    CommandLine commandLine;
    if (!commandLine.Valid()) {
        Reply(JsonObject().Text("error", L"CommandLineToArgvW failed").Str());
        return 1;
    }
    if (!commandLine.Words().empty()) {
        const bool helperWindow = commandLine.Words().front() == L"window";
        const std::string reply = Run(commandLine.Words());
        Reply(reply);
        // A helper window lives on with its message loop, unless it could not be made.
        return helperWindow && reply.rfind("{\"error\"", 0) != 0 ? RunMessageLoop() : 0;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line == "quit")
            break;
        try {
            Reply(Run(SplitTabs(line)));
        } catch (const ProbeError& error) {
            Reply(JsonObject().Text("error", Widen(error.what())).Str());
        }
    }
    return 0;
}
