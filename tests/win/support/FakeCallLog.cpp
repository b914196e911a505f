/*
 * Journals the calls made on fake COM objects and decides which of them fail. Enter records a call
 * first, then asks FaultPlan, then the rules set by Fail; Hand asks its query rules before
 * FaultPlan and records nothing. Rules add up and the first match wins, so repeating one with
 * another result changes nothing. Clearing the journal leaves the rules in place.
 */
#include "tests/win/support/FakeCallLog.h"

#include "tests/win/support/FaultPlan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

void FakeCallLog::Fail(const std::string& method, HRESULT hr, const std::wstring& onlyText) {
    m_failures.push_back({method, onlyText, hr});
}

void FakeCallLog::FailQuery(REFIID iid, HRESULT hr) { m_queryRules.push_back({iid, hr}); }

void FakeCallLog::QueryYieldsNothing(REFIID iid) { m_queryRules.push_back({iid, S_OK}); }

std::vector<std::string> FakeCallLog::Methods() const {
    std::vector<std::string> names;
    for (const auto& call : m_calls)
        names.push_back(call.method);
    return names;
}

int FakeCallLog::Count(const std::string& method) const {
    return static_cast<int>(std::count_if(m_calls.begin(), m_calls.end(),
                                          [&](const FakeCall& c) { return c.method == method; }));
}

FakeCall FakeCallLog::Last(const std::string& method) const {
    for (auto it = m_calls.rbegin(); it != m_calls.rend(); ++it)
        if (it->method == method)
            return *it;
    ADD_FAILURE() << method << " was never called";
    return FakeCall{method, {}, {}};
}

HRESULT FakeCallLog::Enter(const char* method, std::vector<LONGLONG> args, std::wstring text) {
    // The text is copied, not moved, because the rules below still compare it.
    m_calls.push_back({method, std::move(args), text});
    const HRESULT injected = FaultPlan::PassCall(method);
    if (FAILED(injected))
        return injected;
    for (const auto& f : m_failures)
        if (f.method == method && (f.onlyText.empty() || f.onlyText == text))
            return f.hr;
    return S_OK;
}

HRESULT FakeCallLog::Unmodelled(const char* method) {
    m_calls.push_back({method, {}, {}});
    return E_NOTIMPL;
}

HRESULT FakeCallLog::Hand(REFIID iid, void* itf, IUnknown* self, void** ppv) const {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!itf)
        return E_NOINTERFACE;
    // A rule holding S_OK also ends here: the query succeeds with *ppv null and no reference
    // added.
    for (const auto& rule : m_queryRules)
        if (IsEqualIID(rule.iid, iid))
            return rule.hr;
    const HRESULT injected = FaultPlan::PassQuery(iid);
    if (FAILED(injected))
        return injected;
    self->AddRef();
    *ppv = itf;
    return S_OK;
}
