/*
 * Keeps the plans in scope as a chain: each constructor saves g_current and takes its place, and
 * the destructor puts the saved one back, so plans must end in reverse order of construction. The
 * fakes' queries and creations get a readable name from GuidName and go through Pass, which
 * records the point in the current plan alone and decides whether it fails. An outer plan counts
 * nothing while an inner one lives.
 */
#include "tests/win/support/FaultPlan.h"

#include <dshow.h>
#include <qedit.h>

#include <cstdio>

#include "graph/ComFactory.h"

namespace {

FaultPlan* g_current = nullptr;  // the innermost plan in scope

struct Named {
    const GUID* id;
    const char* name;
};

const Named kNames[] = {
    {&IID_IUnknown, "IID_IUnknown"},
    {&IID_IGraphBuilder, "IID_IGraphBuilder"},
    {&IID_IFilterGraph, "IID_IFilterGraph"},
    {&IID_IMediaControl, "IID_IMediaControl"},
    {&IID_IMediaSeeking, "IID_IMediaSeeking"},
    {&IID_IMediaEvent, "IID_IMediaEvent"},
    {&IID_IMediaEventEx, "IID_IMediaEventEx"},
    {&IID_IMediaEventSink, "IID_IMediaEventSink"},
    {&IID_IVideoWindow, "IID_IVideoWindow"},
    {&IID_IBasicVideo, "IID_IBasicVideo"},
    {&IID_IBasicAudio, "IID_IBasicAudio"},
    {&IID_IBaseFilter, "IID_IBaseFilter"},
    {&IID_IMediaFilter, "IID_IMediaFilter"},
    {&IID_IPersist, "IID_IPersist"},
    {&IID_IPin, "IID_IPin"},
    {&IID_IEnumPins, "IID_IEnumPins"},
    {&IID_ISampleGrabber, "IID_ISampleGrabber"},
    {&IID_IDispatch, "IID_IDispatch"},
    {&CLSID_FilterGraph, "CLSID_FilterGraph"},
    {&CLSID_VideoRenderer, "CLSID_VideoRenderer"},
    {&CLSID_DSoundRender, "CLSID_DSoundRender"},
    {&CLSID_Z907_SampleGrabber, "CLSID_Z907_SampleGrabber"},
    {&CLSID_Z907_FileWriter, "CLSID_Z907_FileWriter"},
    {&CLSID_Z907_WAVDest, "CLSID_Z907_WAVDest"},
};

}  // namespace

std::string GuidName(REFGUID guid) {
    for (const Named& n : kNames)
        if (IsEqualGUID(*n.id, guid))
            return n.name;
    // 32 hex digits, four dashes and two braces make 38 characters, 39 with the terminator.
    char text[40];
    std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                  guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                  guid.Data4[6], guid.Data4[7]);
    return text;
}

FaultPlan::FaultPlan() : FaultPlan(-1) {}

FaultPlan::FaultPlan(int failPoint) : m_failPoint(failPoint), m_previous(g_current) {
    g_current = this;
}

FaultPlan::~FaultPlan() { g_current = m_previous; }

HRESULT FaultPlan::Pass(const std::string& what, HRESULT failure) {
    FaultPlan* plan = g_current;
    if (!plan)
        return S_OK;
    // Taken before the push, so points count from zero: with a fail point of 2, two calls return
    // S_OK and the third finds index 2 and fails. An index is never negative, so -1 matches none.
    const int index = plan->Points();
    plan->m_trace.push_back(what);
    if (index != plan->m_failPoint)
        return S_OK;
    plan->m_fired = true;
    return failure;
}

HRESULT FaultPlan::PassQuery(REFIID iid) {
    return Pass("QueryInterface(" + GuidName(iid) + ")", E_NOINTERFACE);
}

HRESULT FaultPlan::PassCreate(REFCLSID clsid) {
    return Pass("Create(" + GuidName(clsid) + ")", E_OUTOFMEMORY);
}
