// An InvertFilter between a fake upstream output pin and a fake downstream input pin, each
// side with a fake allocator of its own. Connecting is left to the test, since the order
// and the allocators' roles are what the tests vary. COM is initialised for the chain's
// lifetime (the kit's input pin may make the platform's memory allocator).
#pragma once

#include <gtest/gtest.h>

#include "kit/BasePin.h"
#include "tests/win/kit/KitFakes.h"

namespace kit_fakes {

class ComInit {
public:
    ComInit() : m_hr(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComInit() {
        if (SUCCEEDED(m_hr))
            CoUninitialize();
    }
    ComInit(const ComInit&) = delete;
    ComInit& operator=(const ComInit&) = delete;

private:
    HRESULT m_hr;
};

struct Chain {
    explicit Chain(bool modifiesData = true)
        : filter(new InvertFilter(nullptr, modifiesData, &destroyed)), filterRef(filter) {
        up = new FakeUpstreamPin;
        down = new FakeDownstreamPin;
        upAlloc = new FakeAllocator;
        downAlloc = new FakeAllocator;
        up->ownAllocator = upAlloc;
        MakeVideoType(&rgb24, MEDIASUBTYPE_RGB24);
        MakeVideoType(&rgb32, MEDIASUBTYPE_RGB32, 8, 4, 32);
    }

    // What a graph does before letting go: stop, and break both connections from both ends.
    ~Chain() {
        if (filterRef) {
            filter->Stop();
            Unplug();
        }
    }

    void Unplug() {
        if (up->Peer()) {
            In()->Disconnect();
            up->Disconnect();
        }
        if (down->Peer()) {
            Out()->Disconnect();
            down->Disconnect();
        }
    }

    CBasePin* In() { return filter->GetPin(0); }
    CBasePin* Out() { return filter->GetPin(1); }

    HRESULT ConnectInput(const AM_MEDIA_TYPE* mt = nullptr) {
        return up->Connect(In(), mt ? mt : &rgb24);
    }
    HRESULT ConnectOutput(const AM_MEDIA_TYPE* mt = nullptr) {
        return Out()->Connect(down.Get(), mt ? mt : &rgb24);
    }

    ComInit com;
    bool destroyed = false;
    InvertFilter* filter;  // kept alive by filterRef
    ComPtr<IBaseFilter> filterRef;
    ComPtr<FakeUpstreamPin> up;
    ComPtr<FakeDownstreamPin> down;
    ComPtr<FakeAllocator> upAlloc;
    ComPtr<FakeAllocator> downAlloc;
    CMediaType rgb24;
    CMediaType rgb32;
};

}  // namespace kit_fakes
