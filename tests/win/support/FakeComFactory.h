// Redirects CreateComObject to objects a test provides, for as long as it lives.
#pragma once

#include "graph/ComFactory.h"

#include <windows.h>
#include <objbase.h>

#include <vector>

class FakeComFactory {
public:
    FakeComFactory();   // installs itself with SetComCreateFn
    ~FakeComFactory();  // restores the previous creation function
    FakeComFactory(const FakeComFactory&) = delete;
    FakeComFactory& operator=(const FakeComFactory&) = delete;

    // Creating clsid queries object for the asked interface. The object is not owned: the
    // test keeps it alive while the factory may hand it out.
    void Provide(REFCLSID clsid, IUnknown* object);
    // Creating clsid fails with hr (also after Provide).
    void FailCreate(REFCLSID clsid, HRESULT hr);
    // How many times creating clsid was asked for, failed attempts included.
    int Requests(REFCLSID clsid) const;

private:
    struct Entry {
        CLSID clsid;
        IUnknown* object;  // not owned
        HRESULT failure;
        int requests;
    };
    static HRESULT Create(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, void** ppv);
    Entry& Find(REFCLSID clsid);

    std::vector<Entry> m_entries;
    FakeComFactory* m_previousFactory;
    ComCreateFn m_previousFn;
};
