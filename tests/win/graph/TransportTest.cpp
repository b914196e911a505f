/*
 * Drives the player's transport commands against a fake filter graph and checks what each returns,
 * reports and leaves behind. A test builds its own FakePlayer, sets the fake media's length,
 * position and stop in 100-ns units, opens it, and then runs a command. The graph's call log and
 * the captured debug output show which steps ran and in what order, and the application's clock
 * fields, slider and timer show what the user would see. Call logs are cleared after the open
 * wherever calls are counted from the command alone.
 */
#include "tests/win/graph/FakePlayer.h"

#include "app/ClockMath.h"

#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Command = std::function<HRESULT(CPlayerApp&)>;
using Arrange = std::function<void(FakeGraph&)>;

// Each command is wrapped in the same function type, so that tables can pair it with a name and
// run it on whichever player the row builds.
const Command kPlay = [](CPlayerApp& a) { return a.OnPlay(); };
const Command kPause = [](CPlayerApp& a) { return a.OnPause(); };
const Command kStop = [](CPlayerApp& a) { return a.OnStop(); };
const Command kRewind = [](CPlayerApp& a) { return a.OnRewind(); };
const Command kFastForward = [](CPlayerApp& a) { return a.OnFastForward(); };
// The argument is a slider position in whole seconds, and the command seeks one second past it.
// Zero is what the menu case passes, so this seeks to 1 s.
const Command kPrevious = [](CPlayerApp& a) { return a.OnPrevious(0); };
const Command kNext = [](CPlayerApp& a) { return a.OnNext(); };

// The expected messages quote the failing expression character for character and are compared as
// whole strings, so a change of spacing or argument names in the player's own line has to be
// repeated here.
const std::string kQueryMC = "m_pGB->QueryInterface(IID_IMediaControl, (void **)&pMC)";
const std::string kQueryMS = "m_pGB->QueryInterface(IID_IMediaSeeking, (void **)&pMS)";
const std::string kSeek =
    "pMS->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, NULL, AM_SEEKING_NoPositioning)";

class TransportTest : public SharedWindowTest {};

TEST_F(TransportTest, WithoutAGraphEachCommandOpensOneFirst) {
    const std::pair<const char*, Command> commands[] = {
        {"play", kPlay},
        {"pause", kPause},
        {"stop", kStop},
        {"rewind", kRewind},
        {"fast forward", kFastForward},
        {"previous", kPrevious},
        {"next", kNext},
    };
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        FakePlayer p(Host());
        // With the dialog cancelled the open gives E_ABORT, which each command has to hand back
        // unchanged, with one message and without asking a second time.
        p.dialog.Cancel();
        DebugCapture capture;
        EXPECT_EQ(E_ABORT, command(p.app));
        EXPECT_EQ(capture.Messages(), std::vector<std::string>{Failed(E_ABORT, "OnFileOpen()")});
        EXPECT_EQ(1u, p.dialog.Shown().size());
        EXPECT_EQ(nullptr, p.app.m_pGB);
        // And with a file chosen, the command acts on the graph just opened.
        p.dialog.Choose(kPath);
        // This runs on the same player as the cancelled attempt, so it also shows that an aborted
        // open leaves nothing behind that blocks the next one.
        EXPECT_HRESULT_SUCCEEDED(command(p.app));
        // Both sides are compared as IGraphBuilder pointers, because an object with several
        // interface bases can have a different address for each of them.
        EXPECT_EQ(p.app.m_pGB.Get(), static_cast<IGraphBuilder*>(p.kit.graph.Get()));
    }
}

// One way for a command to go wrong: arrange breaks the fake graph, then the result, the exact
// messages and the number of calls to one chosen method are checked.
struct TransportFailure {
    const char* name;
    Command command;
    Arrange arrange;
    HRESULT result;
    std::vector<std::string> messages;
    // A count of 0 means the command gave up before this call. Where the call is itself the one
    // that fails, a count of 1 shows that it was tried once and not repeated.
    const char* next;  // the call that shows whether the command went on
    int nextCount;
};

TEST_F(TransportTest, EachFailureReportsAndReturnsOrCarriesOn) {
    // Builds an arrangement that makes one graph method return the given error. The values are
    // captured by copy, since the returned lambda runs long after this call has ended.
    const auto fail = [](const char* method, HRESULT hr = E_FAIL) {
        return [=](FakeGraph& g) { g.Fail(method, hr); };
    };
    const auto failQuery = [](REFIID iid) {
        // The interface id is kept by value inside the returned lambda, so it does not depend on
        // the caller's reference.
        const IID copy = iid;
        return [=](FakeGraph& g) { g.FailQuery(copy, E_NOINTERFACE); };
    };
    const Arrange noMC = failQuery(IID_IMediaControl);
    const Arrange noMS = failQuery(IID_IMediaSeeking);
    const std::vector<std::string> mcGone{Failed(E_NOINTERFACE, kQueryMC)};
    const std::vector<std::string> msGone{Failed(E_NOINTERFACE, kQueryMS)};
    const std::vector<std::string> seekFailed{Failed(E_FAIL, kSeek)};
    // Stop differs from the other commands here: a failing Stop or seek is reported but the
    // command goes on to its Pause, and the result is S_OK. Only a missing interface or a failing
    // Pause makes it return an error. The others return at their first failure, so an unknown
    // position or length means that no seek is made at all.
    const TransportFailure cases[] = {
        {"play: no control", kPlay, noMC, E_NOINTERFACE, mcGone, "IMediaControl::Run", 0},
        {"play: run fails",
         kPlay,
         fail("IMediaControl::Run"),
         E_FAIL,
         {Failed(E_FAIL, "pMC->Run()")},
         "IMediaControl::Run",
         1},
        {"pause: no control", kPause, noMC, E_NOINTERFACE, mcGone, "IMediaControl::Pause", 0},
        {"pause: pause fails",
         kPause,
         fail("IMediaControl::Pause"),
         E_FAIL,
         {Failed(E_FAIL, "pMC->Pause()")},
         "IMediaControl::Pause",
         1},
        {"stop: no control", kStop, noMC, E_NOINTERFACE, mcGone, "IMediaControl::Stop", 0},
        {"stop: stop fails",
         kStop,
         fail("IMediaControl::Stop"),
         S_OK,
         {Failed(E_FAIL, "pMC->Stop()")},
         "IMediaSeeking::SetPositions",
         1},
        {"stop: no seeking", kStop, noMS, E_NOINTERFACE, msGone, "IMediaControl::Pause", 0},
        {"stop: seek fails", kStop, fail("IMediaSeeking::SetPositions"), S_OK, seekFailed,
         "IMediaControl::Pause", 1},
        {"stop: pause fails",
         kStop,
         fail("IMediaControl::Pause"),
         E_FAIL,
         {Failed(E_FAIL, "pMC->Pause()")},
         "IMediaControl::Pause",
         1},
        {"rewind: no seeking", kRewind, noMS, E_NOINTERFACE, msGone, "IMediaSeeking::GetPositions",
         0},
        {"rewind: position unknown",
         kRewind,
         fail("IMediaSeeking::GetPositions"),
         E_FAIL,
         {Failed(E_FAIL, "pMS->GetPositions(&pos, NULL)")},
         "IMediaSeeking::SetPositions",
         0},
        {"rewind: length unknown",
         kRewind,
         fail("IMediaSeeking::GetDuration", E_NOTIMPL),
         E_NOTIMPL,
         {Failed(E_NOTIMPL, "pMS->GetDuration(&llDuration)")},
         "IMediaSeeking::SetPositions",
         0},
        {"rewind: seek fails", kRewind, fail("IMediaSeeking::SetPositions"), E_FAIL, seekFailed,
         "IMediaSeeking::SetPositions", 1},
        {"fast forward: position unknown",
         kFastForward,
         fail("IMediaSeeking::GetPositions"),
         E_FAIL,
         {Failed(E_FAIL, "pMS->GetPositions(&pos, NULL)")},
         "IMediaSeeking::SetPositions",
         0},
        {"fast forward: seek fails", kFastForward, fail("IMediaSeeking::SetPositions"), E_FAIL,
         seekFailed, "IMediaSeeking::SetPositions", 1},
        {"previous: no seeking", kPrevious, noMS, E_NOINTERFACE, msGone,
         "IMediaSeeking::SetPositions", 0},
        {"previous: length unknown",
         kPrevious,
         fail("IMediaSeeking::GetDuration", E_NOTIMPL),
         E_NOTIMPL,
         {Failed(E_NOTIMPL, "pMS->GetDuration(&llDuration)")},
         "IMediaSeeking::SetPositions",
         0},
        {"previous: seek fails", kPrevious, fail("IMediaSeeking::SetPositions"), E_FAIL, seekFailed,
         "IMediaSeeking::SetPositions", 1},
        {"next: no seeking", kNext, noMS, E_NOINTERFACE, msGone, "IMediaSeeking::GetPositions", 0},
        {"next: stop unknown",
         kNext,
         fail("IMediaSeeking::GetPositions"),
         E_FAIL,
         {Failed(E_FAIL, "pMS->GetPositions(NULL, &pos)")},
         "IMediaSeeking::SetPositions",
         0},
        {"next: length unknown",
         kNext,
         fail("IMediaSeeking::GetDuration", E_NOTIMPL),
         E_NOTIMPL,
         {Failed(E_NOTIMPL, "pMS->GetDuration(&llDuration)")},
         "IMediaSeeking::SetPositions",
         0},
        {"next: seek fails", kNext, fail("IMediaSeeking::SetPositions"), E_FAIL, seekFailed,
         "IMediaSeeking::SetPositions", 1},
    };
    for (const TransportFailure& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlayer p(Host());
        // A position of 20 s in 60 s of media leaves room for a step either way, so a row's
        // outcome comes from the arranged failure and not from the limits of the media.
        p.graph().media.duration = 60 * kUnitsPerSecond;
        p.graph().media.current = 20 * kUnitsPerSecond;
        p.graph().media.stop = 60 * kUnitsPerSecond;
        ASSERT_EQ(S_OK, p.Open());
        // The failure is arranged after the open, which would otherwise meet it first. Clearing
        // the log next keeps the open's own calls out of the counts.
        c.arrange(p.graph());
        p.graph().ClearCalls();
        DebugCapture capture;
        EXPECT_EQ(c.result, c.command(p.app));
        EXPECT_EQ(GraphMessages(capture), c.messages);
        EXPECT_EQ(c.nextCount, p.graph().Count(c.next));
    }
}

// One seek and what it must leave behind. The target is in 100-ns units, while the display
// position is in whole seconds and the clock is that same number split up: 126 gives 0 h 2 min 6
// s.
struct SeekCase {
    const char* name;
    LONGLONG current;  // where the graph stands, 100-ns units
    LONGLONG stop;     // the graph's stop position
    Command command;
    LONGLONG target;   // where the command seeks
    LONGLONG seekPos;  // the position display afterwards
    ClockTime clock;
};

// Every seek lands within [0, length], the end as its last instant (100 ns before it, so that
// its last frame shows), and sets the position display to where it went.
TEST_F(TransportTest, SeeksLandWithinTheMediaAndSetTheDisplay) {
    // Fractions of a second are written as a product divided by ten, such as 105 * second / 10 for
    // 10.5 s, which stays exact in integers.
    const LONGLONG second = kUnitsPerSecond;
    const LONGLONG duration = 7200 * second;
    // The display drops the fraction: a rewind from 10.5 s goes to 9.5 s and shows 9. The end is
    // the exception, as the target is duration - 1 but the display shows the full 7200, not the
    // 7199 that dividing the target would give. Steps past either limit are clamped: 0.4 s less
    // one second gives 0, and slider position -5 gives -4 and so 0.
    const SeekCase cases[] = {
        {"previous from the menu", 0, 7000 * second, kPrevious, 1 * second, 1, {0, 0, 1}},
        {"previous from the slider at 125",
         0,
         7000 * second,
         [](CPlayerApp& a) { return a.OnPrevious(125); },
         126 * second,
         126,
         {0, 2, 6}},
        {"previous from the slider at the end",
         0,
         7000 * second,
         [](CPlayerApp& a) { return a.OnPrevious(7200); },
         duration - 1,
         7200,
         {2, 0, 0}},
        {"previous before the start",
         0,
         7000 * second,
         [](CPlayerApp& a) { return a.OnPrevious(-5); },
         0,
         0,
         {0, 0, 0}},
        {"rewind at 10.5 s",
         105 * second / 10,
         7000 * second,
         kRewind,
         95 * second / 10,
         9,
         {0, 0, 9}},
        {"fast forward at 3599.5 s",
         35995 * second / 10,
         7000 * second,
         kFastForward,
         36005 * second / 10,
         3600,
         {1, 0, 0}},
        {"rewind before the start", 4 * second / 10, 7000 * second, kRewind, 0, 0, {0, 0, 0}},
        {"fast forward past the end",
         duration - 3 * second / 10,
         7000 * second,
         kFastForward,
         duration - 1,
         7200,
         {2, 0, 0}},
        {"next", 10 * second, 7000 * second, kNext, 7000 * second, 7000, {1, 56, 40}},
        {"next with a stop past the length",
         10 * second,
         9000 * second,
         kNext,
         duration - 1,
         7200,
         {2, 0, 0}},
    };
    for (const SeekCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlayer p(Host());
        p.graph().media.duration = duration;
        p.graph().media.stop = c.stop;
        ASSERT_EQ(S_OK, p.Open());
        // The position is set after the open, so the command starts from exactly this value
        // whatever the open did to it.
        p.graph().media.current = c.current;
        // No row expects -1 or 7, so a command that forgets to write one of these fields cannot
        // pass by chance.
        p.app.m_llSeekPos = -1;
        p.app.m_nHour = p.app.m_nMinute = p.app.m_nSecond = 7;
        EXPECT_EQ(S_OK, c.command(p.app));
        // The whole argument list is checked: the new position with its absolute flag, then -1,
        // which is how the fake records the NULL stop pointer, with the flag that leaves the stop
        // position as it is.
        EXPECT_EQ(p.graph().Last("IMediaSeeking::SetPositions").args,
                  (std::vector<LONGLONG>{c.target, AM_SEEKING_AbsolutePositioning, -1,
                                         AM_SEEKING_NoPositioning}));
        EXPECT_EQ(p.app.m_llSeekPos, c.seekPos);
        EXPECT_EQ(p.app.m_nHour, c.clock.nHour);
        EXPECT_EQ(p.app.m_nMinute, c.clock.nMinute);
        EXPECT_EQ(p.app.m_nSecond, c.clock.nSecond);
    }
}

// Play shows the file's title whatever came before it, a seek in the stopped graph too.
TEST_F(TransportTest, PlayShowsTheTitleWhateverCameBeforeIt) {
    // The first row does nothing and returns S_OK, which covers Play straight after the open.
    const std::pair<const char*, Command> before[] = {
        {"nothing", [](CPlayerApp&) { return S_OK; }},
        {"pause", kPause},
        {"rewind", kRewind},
        {"fast forward", kFastForward},
        {"previous", kPrevious},
        {"next", kNext},
        {"the slider",
         [](CPlayerApp& a) {
             // Setting the slider by message does not notify its parent, so the scroll handler is
             // called by hand to act as if the user had dragged it to 30 s.
             SendMessageA(a.m_hSeekBar, TBM_SETPOS, TRUE, 30);
             a.OnHScroll(a.m_hSeekBar);
             return S_OK;
         }},
    };
    for (const auto& [name, command] : before) {
        SCOPED_TRACE(name);
        FakePlayer p(Host());
        p.graph().media.duration = 60 * kUnitsPerSecond;
        p.graph().media.current = 20 * kUnitsPerSecond;
        p.graph().media.stop = 60 * kUnitsPerSecond;
        ASSERT_EQ(S_OK, p.Open());
        // The label is emptied after the open, so that a title already standing there cannot
        // satisfy the check and Play has to write it.
        ASSERT_TRUE(SetWindowTextA(p.app.m_hTitleLabel, ""));
        ASSERT_EQ(S_OK, command(p.app));
        ASSERT_EQ(S_OK, p.app.OnPlay());
        EXPECT_EQ(PlayerWindow::TextOf(p.app.m_hTitleLabel), kFileTitle);
    }
}

// A running or paused graph is stopped for a seek and put back in its state: seeked in place,
// Wine's graph stops its streams and later hangs in Stop.
TEST_F(TransportTest, SeeksStopARunningOrPausedGraphAndPutItBack) {
    const std::pair<const char*, Command> seeks[] = {{"rewind", kRewind},
                                                     {"fast forward", kFastForward},
                                                     {"previous", kPrevious},
                                                     {"next", kNext}};
    // The sequences are exact: a moving or paused graph is asked for its state, stopped, seeked
    // and then run or paused again, while a stopped one is only asked and seeked.
    const struct {
        const char* name;
        OAFilterState before;
        std::vector<std::string> around;  // the control calls around the seek
    } states[] = {
        {"running",
         State_Running,
         {"IMediaControl::GetState", "IMediaControl::Stop", "IMediaSeeking::SetPositions",
          "IMediaControl::Run"}},
        {"paused",
         State_Paused,
         {"IMediaControl::GetState", "IMediaControl::Stop", "IMediaSeeking::SetPositions",
          "IMediaControl::Pause"}},
        {"stopped", State_Stopped, {"IMediaControl::GetState", "IMediaSeeking::SetPositions"}},
    };
    for (const auto& [command, seek] : seeks) {
        for (const auto& st : states) {
            SCOPED_TRACE(testing::Message() << command << ", " << st.name);
            FakePlayer p(Host());
            p.graph().media.duration = 60 * kUnitsPerSecond;
            p.graph().media.current = 20 * kUnitsPerSecond;
            p.graph().media.stop = 60 * kUnitsPerSecond;
            ASSERT_EQ(S_OK, p.Open());
            // The state is written straight into the fake rather than reached through Play or
            // Pause, which would change the clock and the application's flags as well.
            p.graph().state = st.before;
            p.graph().ClearCalls();
            EXPECT_EQ(S_OK, seek(p.app));
            std::vector<std::string> around;
            // Only control calls and the seek itself are kept, in order. Position and length
            // queries differ from command to command and do not matter here.
            for (const std::string& m : p.graph().Methods())
                if (m.rfind("IMediaControl::", 0) == 0 || m == "IMediaSeeking::SetPositions")
                    around.push_back(m);
            EXPECT_EQ(around, st.around);
            EXPECT_EQ(p.graph().state, st.before);
        }
    }
}

// Stopping and restarting around a seek is a help and not a condition for it: when one of those
// calls fails, the message is given, the seek is still made once and the command returns S_OK.
TEST_F(TransportTest, FailuresAroundASeekAreReportedAndTheSeekGoesOn) {
    const struct {
        const char* name;
        const char* failing;
        std::vector<std::string> messages;
        int seeks;
    } cases[] = {
        {"state unknown",
         "IMediaControl::GetState",
         {Failed(E_FAIL, "pMC->GetState(0, &state)")},
         1},
        {"not stopped for the seek", "IMediaControl::Stop", {Failed(E_FAIL, "pMC->Stop()")}, 1},
        {"not run again", "IMediaControl::Run", {Failed(E_FAIL, "pMC->Run()")}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlayer p(Host());
        p.graph().media.duration = 60 * kUnitsPerSecond;
        ASSERT_EQ(S_OK, p.Open());
        // Only a running graph takes the path through both Stop and Run, so one starting state
        // serves all three rows.
        p.graph().state = State_Running;
        p.graph().Fail(c.failing, E_FAIL);
        p.graph().ClearCalls();
        DebugCapture capture;
        // Slider position 10 leads to a seek to 11 s, well inside the 60 s of media, so clamping
        // plays no part.
        EXPECT_EQ(S_OK, p.app.OnPrevious(10));
        EXPECT_EQ(GraphMessages(capture), c.messages);
        EXPECT_EQ(c.seeks, p.graph().Count("IMediaSeeking::SetPositions"));
    }
    // Without a media control the seek is made as it stands.
    FakePlayer p(Host());
    ASSERT_EQ(S_OK, p.Open());
    // The query is made to fail only now, after the open has succeeded.
    p.graph().FailQuery(IID_IMediaControl, E_NOINTERFACE);
    DebugCapture capture;
    EXPECT_EQ(S_OK, p.app.OnPrevious(10));
    EXPECT_EQ(GraphMessages(capture), std::vector<std::string>{Failed(E_NOINTERFACE, kQueryMC)});
    EXPECT_EQ(1, p.graph().Count("IMediaSeeking::SetPositions"));
    p.Abandon();  // the close needs the media control too
}

TEST_F(TransportTest, StopSeeksToTheStartAndPauses) {
    FakePlayer p(Host());
    p.graph().media.duration = 60 * kUnitsPerSecond;
    ASSERT_EQ(S_OK, p.Open());
    ASSERT_EQ(S_OK, p.app.OnPlay());
    // The position is moved away from the start, so that the seek to 0 is a real move back.
    p.graph().media.current = 30 * kUnitsPerSecond;
    p.graph().ClearCalls();
    EXPECT_EQ(S_OK, p.app.OnStop());
    // The list is the complete log. Stop does not ask for the state or restore it as the other
    // seeks do, because it always ends in the paused state.
    EXPECT_EQ(p.graph().Methods(),
              (std::vector<std::string>{"IMediaControl::Stop", "IMediaSeeking::SetPositions",
                                        "IMediaControl::Pause"}));
    EXPECT_EQ(
        p.graph().Last("IMediaSeeking::SetPositions").args,
        (std::vector<LONGLONG>{0, AM_SEEKING_AbsolutePositioning, -1, AM_SEEKING_NoPositioning}));
    EXPECT_EQ(p.graph().state, State_Paused);
    EXPECT_FALSE(ClockTimerRuns(p.app.m_hWnd));
    // The graph ends up paused after a Stop as well as after a Pause, so its state cannot tell the
    // two apart. This flag does.
    EXPECT_TRUE(p.app.m_bStopped);
}

// The clock and the slider are kept apart because they may differ: after an open the clock gives
// the length while the slider stands at 0.
struct ClockState {
    ClockTime clock;
    LONG slider;
    bool timer;
};

// The caller passes its own line number, since a failure in here would otherwise point only at
// this helper and not at the step that went wrong.
void ExpectClock(CPlayerApp& app, const ClockState& want, int line) {
    SCOPED_TRACE(testing::Message() << "state checked at line " << line);
    EXPECT_EQ(app.m_nHour, want.clock.nHour);
    EXPECT_EQ(app.m_nMinute, want.clock.nMinute);
    EXPECT_EQ(app.m_nSecond, want.clock.nSecond);
    EXPECT_EQ(SliderPos(app.m_hSeekBar), want.slider);
    // The stored position and the slider have to agree at every step, so one expected value serves
    // both.
    EXPECT_EQ(app.m_llSeekPos, want.slider);
    EXPECT_EQ(ClockTimerRuns(app.m_hWnd), want.timer);
}

TEST_F(TransportTest, ClockHaltsInPauseGoesOnAfterItAndRestartsAfterStop) {
    FakePlayer p(Host());
    // 3725 s is 1 h 2 min 5 s, so hours, minutes and seconds all differ and a mix-up between them
    // would show.
    p.graph().media.duration = 3725 * kUnitsPerSecond;
    ASSERT_EQ(S_OK, p.Open());
    ExpectClock(p.app, {{1, 2, 5}, 0, false}, __LINE__);  // the length, from the open

    ASSERT_EQ(S_OK, p.app.OnPlay());  // the first Play starts from zero
    EXPECT_EQ(PlayerWindow::TextOf(p.app.m_hTitleLabel), kFileTitle);
    EXPECT_EQ(p.graph().state, State_Running);
    ExpectClock(p.app, {{0, 0, 0}, 0, true}, __LINE__);
    // The timer handler is called directly, one call for each second, so the test need not wait
    // for real time.
    for (int i = 0; i < 3; ++i)
        p.app.OnTimer();

    ASSERT_EQ(S_OK, p.app.OnPause());
    EXPECT_EQ(p.graph().state, State_Paused);
    ExpectClock(p.app, {{0, 0, 3}, 3, false}, __LINE__);

    ASSERT_EQ(S_OK, p.app.OnPlay());  // after a pause: on from where it halted
    ExpectClock(p.app, {{0, 0, 3}, 3, true}, __LINE__);
    p.app.OnTimer();
    EXPECT_EQ(PlayerWindow::TextOf(p.app.m_hTimeLabel), "0: 0: 4");

    // Stop halts the clock but leaves its reading at 4 s, although the graph is already back at
    // the start. The reading returns to zero only with the next Play.
    ASSERT_EQ(S_OK, p.app.OnStop());
    ExpectClock(p.app, {{0, 0, 4}, 4, false}, __LINE__);
    ASSERT_EQ(S_OK, p.app.OnPause());  // a pause while stopped still restarts at Play
    ASSERT_EQ(S_OK, p.app.OnPlay());
    ExpectClock(p.app, {{0, 0, 0}, 0, true}, __LINE__);
}

}  // namespace
