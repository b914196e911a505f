// COM on the test's thread for one scope. Declare it before any ComPtr of the test, so
// that they are released first.
#pragma once

#include <windows.h>
#include <objbase.h>

class ComScope {
public:
    ComScope() : m_hr(CoInitialize(nullptr)) {}
    ~ComScope() {
        if (SUCCEEDED(m_hr))
            CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    HRESULT Result() const { return m_hr; }

private:
    HRESULT m_hr;
};
