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
