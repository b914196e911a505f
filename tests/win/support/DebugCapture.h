// Captures this process's debugger output (OutputDebugStringA) while in scope, through the
// platform: OutputDebugStringA raises DBG_PRINTEXCEPTION_C, which a vectored handler sees.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    // Every text sent since construction (or the last Clear), one entry per call.
    std::vector<std::string> Messages() const;
    // All texts joined, for substring checks.
    std::string Text() const;
    void Clear();

private:
    static LONG CALLBACK Handler(EXCEPTION_POINTERS* info);
    void* m_handle = nullptr;
};

// While in scope, the debugger output leaves a last error of its own behind, as a debugger
// taking the text may: seen before a capture made earlier, which it passes the text on to.
class DebugOutputChangesLastError {
public:
    DebugOutputChangesLastError() : m_handle(AddVectoredExceptionHandler(1, &Handler)) {}
    ~DebugOutputChangesLastError() { RemoveVectoredExceptionHandler(m_handle); }
    DebugOutputChangesLastError(const DebugOutputChangesLastError&) = delete;
    DebugOutputChangesLastError& operator=(const DebugOutputChangesLastError&) = delete;

private:
    static LONG CALLBACK Handler(EXCEPTION_POINTERS* info) {
        constexpr DWORD kDebugPrint = 0x40010006;  // DBG_PRINTEXCEPTION_C
        if (info->ExceptionRecord->ExceptionCode == kDebugPrint)
            SetLastError(ERROR_ACCESS_DENIED);
        return EXCEPTION_CONTINUE_SEARCH;
    }
    void* m_handle;
};
