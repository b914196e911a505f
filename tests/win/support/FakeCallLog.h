// The call journal and failure switches that every fake COM object of the kit carries.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <string>
#include <vector>

// One recorded call of a fake's method.
struct FakeCall {
    std::string method;          // "Interface::Method", e.g. "IVideoWindow::put_Owner"
    std::vector<LONGLONG> args;  // the integer arguments worth checking, in call order
    std::wstring text;           // the string argument (a filter or file name), if any
};

class FakeCallLog {
public:
    // Every later call of method returns hr, or only the calls whose text is onlyText.
    void Fail(const std::string& method, HRESULT hr, const std::wstring& onlyText = {});
    // QueryInterface for iid fails with hr from now on.
    void FailQuery(REFIID iid, HRESULT hr);
    // QueryInterface for iid succeeds but hands out no interface.
    void QueryYieldsNothing(REFIID iid);

    const std::vector<FakeCall>& Calls() const { return m_calls; }
    std::vector<std::string> Methods() const;
    int Count(const std::string& method) const;
    // The latest call of method; fails the current test when there was none.
    FakeCall Last(const std::string& method) const;
    void ClearCalls() { m_calls.clear(); }

    // Records a call and answers with its switched-on failure, else S_OK.
    HRESULT Enter(const char* method, std::vector<LONGLONG> args = {}, std::wstring text = {});
    // Records a call of a method the fake does not model: E_NOTIMPL.
    HRESULT Unmodelled(const char* method);

protected:
    // Common QueryInterface tail: itf is what the object offers for iid (nullptr: nothing).
    HRESULT Hand(REFIID iid, void* itf, IUnknown* self, void** ppv) const;

private:
    struct Failure {
        std::string method;
        std::wstring onlyText;
        HRESULT hr;
    };
    struct QueryRule {
        IID iid;
        HRESULT hr;  // S_OK: succeed with no interface
    };
    std::vector<FakeCall> m_calls;
    std::vector<Failure> m_failures;
    std::vector<QueryRule> m_queryRules;
};

// A getter that reports a stored value unless the test made it fail.
template <class T>
HRESULT Report(FakeCallLog& log, const char* method, T* out, T value) {
    if (!out)
        return E_POINTER;
    const HRESULT hr = log.Enter(method);
    if (SUCCEEDED(hr))
        *out = value;
    return hr;
}

// A setter that stores its value unless the test made it fail.
template <class T>
HRESULT Store(FakeCallLog& log, const char* method, T& field, T value) {
    const HRESULT hr = log.Enter(method, {static_cast<LONGLONG>(value)});
    if (SUCCEEDED(hr))
        field = value;
    return hr;
}
