// A running object table of the test's own, put in through the player's table seam while in
// scope: Register and Revoke are journalled calls (and so fault points), and the table holds a
// reference on each registered object as the platform's does, so a graph never revoked shows.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <wrl/client.h>

#include <map>

#include "app/Auxiliary.h"
#include "tests/win/support/FakeCallLog.h"

class FakeRot : public FakeCallLog, public IRunningObjectTable {
public:
    FakeRot();   // installs itself
    ~FakeRot();  // restores the platform's table
    FakeRot(const FakeRot&) = delete;
    FakeRot& operator=(const FakeRot&) = delete;

    size_t Registered() const { return m_entries.size(); }
    // Drops every entry, with its reference.
    void Forget() { m_entries.clear(); }

    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }  // lives on the test's stack
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP Register(DWORD flags, IUnknown* object, IMoniker* name, DWORD* cookie) override;
    STDMETHODIMP Revoke(DWORD cookie) override;
    STDMETHODIMP IsRunning(IMoniker*) override {
        return Unmodelled("IRunningObjectTable::IsRunning");
    }
    STDMETHODIMP GetObject(IMoniker*, IUnknown**) override {
        return Unmodelled("IRunningObjectTable::GetObject");
    }
    STDMETHODIMP NoteChangeTime(DWORD, FILETIME*) override {
        return Unmodelled("IRunningObjectTable::NoteChangeTime");
    }
    STDMETHODIMP GetTimeOfLastChange(IMoniker*, FILETIME*) override {
        return Unmodelled("IRunningObjectTable::GetTimeOfLastChange");
    }
    STDMETHODIMP EnumRunning(IEnumMoniker**) override {
        return Unmodelled("IRunningObjectTable::EnumRunning");
    }

private:
    static HRESULT STDAPICALLTYPE Get(DWORD reserved, IRunningObjectTable** ppROT);

    std::map<DWORD, Microsoft::WRL::ComPtr<IUnknown>> m_entries;
    DWORD m_nextCookie = 1;
    FakeRot* m_previousRot;
    GetRotFn m_previousFn;
};
