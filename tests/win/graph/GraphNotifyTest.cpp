/*
 * Queues events on the fake graph, calls OnGraphNotify once per check and reads the outcome from
 * the graph's call log, its remaining events, the captured debug messages and the clock timer.
 * Setup calls land in the same log, so tests that count or list calls clear it after Open and
 * OnPlay.
 */
#include "tests/win/graph/FakePlayer.h"

#include <evcode.h>

#include <string>
#include <vector>

namespace {

class GraphNotifyTest : public SharedWindowTest {
protected:
    // The freed events, as (code, first parameter, second parameter).
    static std::vector<std::vector<LONGLONG>> Freed(const FakeGraph& graph) {
        std::vector<std::vector<LONGLONG>> freed;
        // Walks the log in call order, so comparing the result also checks the order in which
        // events were freed.
        for (const FakeCall& call : graph.Calls())
            if (call.method == "IMediaEvent::FreeEventParams")
                freed.push_back(call.args);
        return freed;
    }
};

TEST_F(GraphNotifyTest, DrainsTheQueueAndStopsOncePerUserAbort) {
    FakePlayer p(Host());
    ASSERT_EQ(S_OK, p.Open());
    ASSERT_EQ(S_OK, p.app.OnPlay());
    p.graph().events = {{EC_COMPLETE, 11, 12},
                        {EC_USERABORT, 21, 22},
                        {EC_ERRORABORT, 31, 32},
                        {EC_USERABORT, 41, 42}};
    p.graph().ClearCalls();
    DebugCapture capture;

    // The call returns S_OK although the drain ends on a GetEvent that finds nothing, so running
    // out of events does not count as a failure.
    EXPECT_EQ(S_OK, p.app.OnGraphNotify(0));

    EXPECT_EQ(capture.Messages(), std::vector<std::string>{});
    EXPECT_TRUE(p.graph().events.empty());
    EXPECT_EQ(Freed(p.graph()), (std::vector<std::vector<LONGLONG>>{{EC_COMPLETE, 11, 12},
                                                                    {EC_USERABORT, 21, 22},
                                                                    {EC_ERRORABORT, 31, 32},
                                                                    {EC_USERABORT, 41, 42}}));
    // Two of the four events are EC_USERABORT, hence two stops; EC_ERRORABORT and EC_COMPLETE add
    // none.
    EXPECT_EQ(2, p.graph().Count("IMediaControl::Stop"));
    // The graph ends up paused, not stopped, so the abort handling does more than call Stop.
    EXPECT_EQ(p.graph().state, State_Paused);
    // The argument is the timeout: with 0, GetEvent returns at once on an empty queue instead of
    // blocking the window's thread.
    EXPECT_EQ(p.graph().Last("IMediaEvent::GetEvent").args, std::vector<LONGLONG>{0});
    EXPECT_FALSE(ClockTimerRuns(p.app.m_hWnd));
}

TEST_F(GraphNotifyTest, EndOfStreamIsOnlyFreed) {
    FakePlayer p(Host());
    ASSERT_EQ(S_OK, p.Open());
    ASSERT_EQ(S_OK, p.app.OnPlay());
    p.graph().events = {{EC_COMPLETE, 0, 0}};
    p.graph().ClearCalls();
    EXPECT_EQ(S_OK, p.app.OnGraphNotify(0));
    // One event takes two GetEvent calls: the second finds the queue empty and ends the loop.
    EXPECT_EQ(p.graph().Methods(),
              (std::vector<std::string>{"IMediaEvent::GetEvent", "IMediaEvent::FreeEventParams",
                                        "IMediaEvent::GetEvent"}));
    EXPECT_EQ(p.graph().state, State_Running);
    EXPECT_TRUE(ClockTimerRuns(p.app.m_hWnd));
}

TEST_F(GraphNotifyTest, FailuresToFreeAreNotReportedAndTheDrainGoesOn) {
    FakePlayer p(Host());
    ASSERT_EQ(S_OK, p.Open());
    p.graph().events = {{EC_COMPLETE, 0, 0}, {EC_COMPLETE, 1, 1}};
    p.graph().Fail("IMediaEvent::FreeEventParams", E_INVALIDARG);
    DebugCapture capture;
    // The failure comes back as the return value only; no debug message is written for it.
    EXPECT_EQ(E_INVALIDARG, p.app.OnGraphNotify(0));
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{});
    EXPECT_EQ(2u, Freed(p.graph()).size());
    EXPECT_TRUE(p.graph().events.empty());
}

TEST_F(GraphNotifyTest, WithoutEventsOrAGraphNothingHappens) {
    FakePlayer p(Host());
    DebugCapture capture;
    EXPECT_EQ(E_ABORT, p.app.OnGraphNotify(0));
    ASSERT_EQ(S_OK, p.Open());
    p.graph().FailQuery(IID_IMediaEventEx, E_NOINTERFACE);
    EXPECT_EQ(E_NOINTERFACE, p.app.OnGraphNotify(0));
    // The capture has run since before the first call, so this single message also shows that the
    // E_ABORT call and Open wrote none.
    EXPECT_EQ(capture.Messages(),
              std::vector<std::string>{Failed(
                  E_NOINTERFACE, "m_pGB->QueryInterface(IID_IMediaEventEx, (void **)&pME)")});
    p.Abandon();  // the close needs the event interface too
    // A message still queued when the graph was closed.
    capture.Clear();
    p.graph().events = {{EC_USERABORT, 0, 0}};
    EXPECT_EQ(E_ABORT, p.app.OnGraphNotify(0));
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{});
    // The event is still queued, which shows that the call returned before reading from the graph.
    EXPECT_EQ(1u, p.graph().events.size());
}

}  // namespace
