// The base filter: state machine and what each transition does to the allocators and the
// streaming hooks, the reference clock, graph membership and filter identity.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "tests/win/kit/KitChain.h"

namespace {

using namespace kit_fakes;

// Drives the base filter through its public interfaces and compares the state, reference counts
// and hook counters after each call. The transition tests run a filter between two connected fakes
// and read the effect on the allocator from the upstream's fake. The clock and graph tests need no
// connections and count references instead, so each reference handed out has to be released before
// the next count is read. StateOf is the shared probe for the current state.
FILTER_STATE StateOf(IBaseFilter* filter) {
    // Seeded with a value that is no state, since State_Stopped is 0 and an unwritten result could
    // pass for it.
    FILTER_STATE state = static_cast<FILTER_STATE>(-1);
    EXPECT_EQ(S_OK, filter->GetState(0, &state));
    return state;
}

// Each step from the state left by the previous one: the state reached, whether the shared
// allocator is committed, and how often streaming has been started and stopped so far.
TEST(CBaseFilterTest, TransitionsCommitAndDecommitAndFrameStreaming) {
    Chain chain;
    // Upstream keeps its own allocator and downstream shares it, so upAlloc shows what the filter
    // does to the allocator in use.
    chain.up->useReceiversAllocator = false;
    ASSERT_EQ(S_OK, chain.ConnectInput());
    ASSERT_EQ(S_OK, chain.ConnectOutput());
    IBaseFilter* filter = chain.filterRef.Get();
    ASSERT_EQ(State_Stopped, StateOf(filter));

    enum class Op { Stop, Pause, Run };
    struct Step {
        Op op;
        FILTER_STATE state;
        bool committed;
        // Running totals since the chain was made, not counts for one step: the second start shows
        // as 2.
        int starts, stops;
    } const steps[] = {
        {Op::Stop, State_Stopped, false, 0, 0},  // stopping when stopped does nothing
        {Op::Pause, State_Paused, true, 1, 0},
        {Op::Run, State_Running, true, 1, 0},
        {Op::Pause, State_Paused, true, 1, 0},
        {Op::Pause, State_Paused, true, 1, 0},
        {Op::Stop, State_Stopped, false, 1, 1},
        {Op::Run, State_Running, true, 2, 1},  // straight to running passes through paused
        {Op::Run, State_Running, true, 2, 1},
        {Op::Stop, State_Stopped, false, 2, 2},
    };
    for (const Step& step : steps) {
        // The step's index in the table, found by subtracting addresses, to name the step in a
        // failure message.
        const size_t i = &step - steps;
        const HRESULT hr = step.op == Op::Stop    ? filter->Stop()
                           : step.op == Op::Pause ? filter->Pause()
                                                  : filter->Run(0);
        // Fatal, because each later step relies on the state this one reaches; the comparisons
        // below let the loop go on.
        ASSERT_EQ(S_OK, hr) << "step " << i;
        EXPECT_EQ(step.state, StateOf(filter)) << "step " << i;
        EXPECT_EQ(step.committed, chain.upAlloc->Committed()) << "step " << i;
        EXPECT_EQ(step.starts, chain.filter->starts) << "step " << i;
        EXPECT_EQ(step.stops, chain.filter->stops) << "step " << i;
    }
    FILTER_STATE* none = nullptr;
    EXPECT_EQ(E_POINTER, filter->GetState(0, none));
}

TEST(CBaseFilterTest, FailingToStartStreamingLeavesTheFilterStopped) {
    Chain chain;
    chain.up->useReceiversAllocator = false;
    ASSERT_EQ(S_OK, chain.ConnectInput());
    ASSERT_EQ(S_OK, chain.ConnectOutput());
    // The hook now fails, and both ways out of stopped must pass its error on unchanged.
    chain.filter->startResult = E_OUTOFMEMORY;
    EXPECT_EQ(E_OUTOFMEMORY, chain.filterRef->Pause());
    EXPECT_EQ(State_Stopped, StateOf(chain.filterRef.Get()));
    // Run from stopped goes through paused and so meets the same failing hook.
    EXPECT_EQ(E_OUTOFMEMORY, chain.filterRef->Run(0));
    EXPECT_EQ(State_Stopped, StateOf(chain.filterRef.Get()));
    // Neither failed attempt may leave buffers committed, as a stopped filter has no later Stop
    // that would free them.
    EXPECT_FALSE(chain.upAlloc->Committed());
}

// Without an upstream there will be no stream: pausing tells downstream it has ended.
TEST(CBaseFilterTest, PausingWithoutInputEndsTheDownstreamStream) {
    Chain chain;
    ASSERT_EQ(S_OK, chain.ConnectOutput());
    ASSERT_EQ(S_OK, chain.filterRef->Pause());
    EXPECT_EQ(1, chain.down->endOfStreams);
    // Paused to running does not leave the stopped state, so the count must stay at 1.
    ASSERT_EQ(S_OK, chain.filterRef->Run(0));
    EXPECT_EQ(1, chain.down->endOfStreams) << "only on leaving stopped";
}

TEST(CBaseFilterTest, SyncSourceIsHeldUntilReplaced) {
    ComInit com;
    ComPtr<IBaseFilter> filter = new InvertFilter(nullptr, true);
    ComPtr<IReferenceClock> got;
    // Having no clock is a valid answer: success with a null pointer, not an error.
    EXPECT_EQ(S_OK, filter->GetSyncSource(&got));
    EXPECT_EQ(nullptr, got.Get());

    ComPtr<FakeClock> clock = new FakeClock;
    ASSERT_EQ(S_OK, filter->SetSyncSource(clock.Get()));
    // One reference is the test's own and the other is the filter's.
    EXPECT_EQ(2u, clock->Refs());
    ASSERT_EQ(S_OK, filter->GetSyncSource(&got));
    EXPECT_EQ(static_cast<IReferenceClock*>(clock.Get()), got.Get());
    EXPECT_EQ(3u, clock->Refs()) << "the caller gets a reference of its own";
    // Given back before the next count, which would otherwise read 2 instead of 1.
    got.Reset();

    ASSERT_EQ(S_OK, filter->SetSyncSource(nullptr));
    EXPECT_EQ(1u, clock->Refs());
    ASSERT_EQ(S_OK, filter->GetSyncSource(&got));
    EXPECT_EQ(nullptr, got.Get());
    EXPECT_EQ(E_POINTER, filter->GetSyncSource(nullptr));

    // Set once more so that the filter is destroyed while holding a clock, which tests the release
    // in its destructor.
    ASSERT_EQ(S_OK, filter->SetSyncSource(clock.Get()));
    filter.Reset();
    EXPECT_EQ(1u, clock->Refs()) << "the filter's reference goes with it";
}

TEST(CBaseFilterTest, GraphMembershipNameAndEvents) {
    ComInit com;
    // NotifyEvent is not part of IBaseFilter, so the concrete pointer is kept beside the owning
    // one.
    auto* raw = new InvertFilter(nullptr, true);
    ComPtr<IBaseFilter> filter = raw;
    ComPtr<FakeGraph> graph = new FakeGraph;

    FILTER_INFO info;
    ASSERT_EQ(S_OK, filter->QueryFilterInfo(&info));
    EXPECT_EQ(nullptr, info.pGraph);
    EXPECT_STREQ(L"", info.achName);
    EXPECT_EQ(S_FALSE, raw->NotifyEvent(EC_COMPLETE, 0, 0)) << "outside a graph nobody hears it";

    ASSERT_EQ(S_OK, filter->JoinFilterGraph(graph.Get(), L"Dynamic Filter"));
    // The graph holds its filters, so a counted reference back would form a cycle that keeps both
    // alive.
    EXPECT_EQ(1u, graph->Refs()) << "a filter must not hold its graph";
    ASSERT_EQ(S_OK, filter->QueryFilterInfo(&info));
    EXPECT_EQ(static_cast<IFilterGraph*>(graph.Get()), info.pGraph);
    EXPECT_STREQ(L"Dynamic Filter", info.achName);
    EXPECT_EQ(2u, graph->Refs()) << "QueryFilterInfo hands out a reference";
    // Each QueryFilterInfo inside a graph adds a reference, and the final count of 1 holds only if
    // all of them are released.
    info.pGraph->Release();
    EXPECT_EQ(S_OK, raw->NotifyEvent(EC_COMPLETE, 0, 0));
    ASSERT_EQ(1u, graph->events.size());
    EXPECT_EQ(EC_COMPLETE, graph->events[0]);

    // MAX_FILTER_NAME is 128, so a name of 138 characters must be cut to 127 to leave room for the
    // terminator.
    const std::wstring longName(MAX_FILTER_NAME + 10, L'x');
    ASSERT_EQ(S_OK, filter->JoinFilterGraph(graph.Get(), longName.c_str()));
    ASSERT_EQ(S_OK, filter->QueryFilterInfo(&info));
    EXPECT_EQ(static_cast<size_t>(MAX_FILTER_NAME - 1), std::wcslen(info.achName));
    info.pGraph->Release();

    // A null graph means leaving: the name is cleared too, and events go unheard again.
    ASSERT_EQ(S_OK, filter->JoinFilterGraph(nullptr, nullptr));
    ASSERT_EQ(S_OK, filter->QueryFilterInfo(&info));
    EXPECT_EQ(nullptr, info.pGraph);
    EXPECT_STREQ(L"", info.achName);
    EXPECT_EQ(S_FALSE, raw->NotifyEvent(EC_COMPLETE, 0, 0));
    EXPECT_EQ(1u, graph->Refs());
    EXPECT_EQ(E_POINTER, filter->QueryFilterInfo(nullptr));
}

TEST(CBaseFilterTest, IdentityAndPinLookup) {
    ComInit com;
    ComPtr<IBaseFilter> filter = new InvertFilter(nullptr, true);
    // Starts as something other than the expected GUID_NULL, so the comparison proves that the
    // call wrote its result.
    CLSID clsid = IID_IUnknown;
    ASSERT_EQ(S_OK, filter->GetClassID(&clsid));
    EXPECT_EQ(GUID_NULL, clsid);
    EXPECT_EQ(E_POINTER, filter->GetClassID(nullptr));

    for (const wchar_t* name : {L"In", L"Out"}) {
        ComPtr<IPin> pin;
        ASSERT_EQ(S_OK, filter->FindPin(name, &pin)) << name;
        PIN_INFO info;
        ASSERT_EQ(S_OK, pin->QueryPinInfo(&info));
        EXPECT_STREQ(name, info.achName);
        EXPECT_EQ(filter.Get(), info.pFilter);
        // Releases the filter reference that came with the pin's info.
        info.pFilter->Release();
    }
    ComPtr<IPin> missing;
    // Pin names are matched with case, so "in" does not find "In".
    EXPECT_EQ(VFW_E_NOT_FOUND, filter->FindPin(L"in", &missing));
    EXPECT_EQ(E_POINTER, filter->FindPin(nullptr, &missing));
    LPWSTR vendor = nullptr;
    EXPECT_EQ(E_NOTIMPL, filter->QueryVendorInfo(&vendor));
}

}  // namespace
