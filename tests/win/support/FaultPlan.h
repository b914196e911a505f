// Fault injection across every fake of the kit: each modelled method call (FakeCallLog::Enter),
// each QueryInterface that would hand out an interface, and each creation through
// FakeComFactory is a numbered fault point. While a plan is in scope the points are counted
// and named in order, and the one point it was told to fail fails:
//
//   FaultPlan plan;              // counts only: how many points does the scenario pass?
//   Scenario();
//   for (int i = 0; i < plan.Points(); ++i) {
//       FaultPlan faulty(i);     // point i fails, every other one behaves
//       Scenario();
//       faulty.Disarm();         // from here on nothing fails: clean up, check, reuse
//   }
//
// Method calls fail with E_FAIL, queries with E_NOINTERFACE, creations with E_OUTOFMEMORY.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class FaultPlan {
public:
    // Counts points without failing any; with a point, that one fails.
    FaultPlan();
    explicit FaultPlan(int failPoint);
    ~FaultPlan();
    FaultPlan(const FaultPlan&) = delete;
    FaultPlan& operator=(const FaultPlan&) = delete;

    // Nothing fails from now on (points are still counted).
    void Disarm() { m_failPoint = -1; }
    int Points() const { return static_cast<int>(m_trace.size()); }
    // The name of each point passed, in order ("IVideoWindow::put_Owner",
    // "QueryInterface(IID_IVideoWindow)", "Create(CLSID_FilterGraph)").
    const std::vector<std::string>& Trace() const { return m_trace; }
    // Whether the chosen point was reached (and so failed).
    bool Fired() const { return m_fired; }

    // For the fakes: a point named what is passed. Returns failure when it is the one that
    // fails, else S_OK. Without a plan in scope nothing is counted and nothing fails.
    static HRESULT Pass(const std::string& what, HRESULT failure);
    static HRESULT PassCall(const char* method) { return Pass(method, E_FAIL); }
    static HRESULT PassQuery(REFIID iid);
    static HRESULT PassCreate(REFCLSID clsid);

private:
    int m_failPoint;
    bool m_fired = false;
    std::vector<std::string> m_trace;
    FaultPlan* m_previous;
};

// The interface or class name of the ids the player uses, else the id in braces.
std::string GuidName(REFGUID guid);
