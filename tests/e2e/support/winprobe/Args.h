// A command's arguments and the failure that ends a command with an error reply.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

class ProbeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws ProbeError naming the call and GetLastError when ok is false.
void CheckWin32(bool ok, const char* call);
// Throws ProbeError naming the call and the result code when it failed.
void CheckHr(HRESULT hr, const char* call);

class Args {
public:
    explicit Args(std::vector<std::wstring> words) : words_(std::move(words)) {}
    size_t Count() const { return words_.size(); }
    const std::wstring& Text(size_t i) const;
    // "-" stands for no text (a null class or title).
    const wchar_t* TextOrNull(size_t i) const;
    long long Number(size_t i) const;
    HWND Window(size_t i) const;

private:
    std::vector<std::wstring> words_;
};

std::wstring Widen(const std::string& utf8);
