// The position clock on the player window's real trackbar and labels, over the fake graph:
// ticks, the carry, the stop at the end of the slider's range and the slider's seeks.
#include "tests/win/graph/FakePlayer.h"

#include "app/ClockMath.h"

#include <commctrl.h>

#include <string>
#include <vector>

namespace {

class ClockTest : public SharedWindowTest {};

// A player with media of the given length, opened and playing, its clock running.
class PlayingPlayer : public FakePlayer {
public:
    PlayingPlayer(const CPlayerApp& host, LONGLONG llSeconds) : FakePlayer(host) {
        graph().media.duration = llSeconds * kUnitsPerSecond;
        graph().media.stop = graph().media.duration;
        EXPECT_EQ(S_OK, Open());
        EXPECT_EQ(S_OK, app.OnPlay());
    }
    // Moves the slider's thumb as the user would and lets the player hear of it.
    void Drag(LONG pos) {
        SendMessageA(app.m_hSeekBar, TBM_SETPOS, TRUE, pos);
        app.OnHScroll(app.m_hSeekBar);
    }
    LONGLONG LastSeek() { return graph().Last("IMediaSeeking::SetPositions").args.at(0); }
};

TEST_F(ClockTest, TicksCarryIntoMinutesAndHours) {
    const struct {
        const char* name;
        ClockTime before;
        const char* shown;
    } cases[] = {
        {"seconds roll into minutes", {0, 0, 59}, "0: 1: 0"},
        {"minutes roll into hours", {0, 59, 59}, "1: 0: 0"},
        {"hours have no bound", {99, 59, 59}, "100: 0: 0"},
        {"no carry below 59", {1, 1, 40}, "1: 1: 41"},
    };
    PlayingPlayer p(Host(), 360000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        p.Drag(100);
        p.app.m_nHour = c.before.nHour;
        p.app.m_nMinute = c.before.nMinute;
        p.app.m_nSecond = c.before.nSecond;
        p.app.OnTimer();
        EXPECT_EQ(PlayerWindow::TextOf(p.app.m_hTimeLabel), c.shown);
        EXPECT_EQ(p.app.m_llSeekPos, 101);
        EXPECT_EQ(SliderPos(p.app.m_hSeekBar), 101);
        EXPECT_TRUE(ClockTimerRuns(p.app.m_hWnd));
    }
}

TEST_F(ClockTest, SliderSeekSetsTheClockAndTheNextTickShowsIt) {
    PlayingPlayer p(Host(), 7200);
    for (int i = 0; i < 3; ++i)
        p.app.OnTimer();
    ASSERT_EQ(PlayerWindow::TextOf(p.app.m_hTimeLabel), "0: 0: 3");
    DebugCapture capture;

    p.Drag(3700);

    EXPECT_EQ(capture.Messages(), std::vector<std::string>{});
    EXPECT_EQ(p.LastSeek(), 3701 * kUnitsPerSecond);  // one second past the slider's
    EXPECT_EQ(p.app.m_llSeekPos, 3700);
    EXPECT_EQ(p.app.m_nHour, 1);
    EXPECT_EQ(p.app.m_nMinute, 1);
    EXPECT_EQ(p.app.m_nSecond, 40);
    EXPECT_EQ(PlayerWindow::TextOf(p.app.m_hTimeLabel), "0: 0: 3");  // until the next tick
    p.app.OnTimer();
    EXPECT_EQ(PlayerWindow::TextOf(p.app.m_hTimeLabel), "1: 1: 41");
    EXPECT_EQ(SliderPos(p.app.m_hSeekBar), 3701);
    EXPECT_TRUE(ClockTimerRuns(p.app.m_hWnd));
}

// The thumb at the end of the range: the seek goes to the end of the media (its last instant),
// not a second past it, and the clock shows the slider's second.
TEST_F(ClockTest, ASliderSeekAtTheEndStaysWithinTheMedia) {
    PlayingPlayer p(Host(), 60);
    p.Drag(60);
    EXPECT_EQ(p.LastSeek(), 60 * kUnitsPerSecond - 1);
    EXPECT_EQ(p.app.m_llSeekPos, 60);
    EXPECT_EQ(p.app.m_nMinute, 1);
    EXPECT_EQ(p.app.m_nSecond, 0);
}

TEST_F(ClockTest, ScrollsOfOtherControlsAreIgnored) {
    PlayingPlayer p(Host(), 7200);
    p.app.OnTimer();
    p.graph().ClearCalls();
    for (HWND hControl : {static_cast<HWND>(nullptr), p.app.m_hToolbar, p.app.m_hWnd}) {
        SendMessageA(p.app.m_hSeekBar, TBM_SETPOS, TRUE, 500);
        p.app.OnHScroll(hControl);
    }
    EXPECT_EQ(p.graph().Calls().size(), 0u);
    EXPECT_EQ(p.app.m_llSeekPos, 1);
    EXPECT_EQ(p.app.m_nSecond, 1);
}

// Lengths on both sides of the 16 bits that TBM_SETRANGE would carry: the thumb reaches the
// end of either, and the clock stops there.
TEST_F(ClockTest, StopsAtTheEndOfTheRangeAndASeekStartsItAgain) {
    for (const LONGLONG llLength : {LONGLONG{6}, LONGLONG{70000}}) {
        SCOPED_TRACE(testing::Message() << "length " << llLength);
        PlayingPlayer p(Host(), llLength);
        const LONG last = static_cast<LONG>(llLength);
        p.Drag(last - 2);
        p.app.OnTimer();
        EXPECT_TRUE(ClockTimerRuns(p.app.m_hWnd));
        EXPECT_TRUE(p.app.m_bClockRunning);

        p.app.OnTimer();  // onto the end
        EXPECT_EQ(SliderPos(p.app.m_hSeekBar), last);
        EXPECT_FALSE(ClockTimerRuns(p.app.m_hWnd));
        EXPECT_FALSE(p.app.m_bClockRunning);
        char shown[kClockTextSize];
        FormatClock(ClockFromSeconds(llLength), shown);
        EXPECT_EQ(PlayerWindow::TextOf(p.app.m_hTimeLabel), shown);  // that tick's time
        // The graph plays on: only the display stopped.
        EXPECT_EQ(p.graph().state, State_Running);

        p.Drag(1);
        EXPECT_EQ(p.LastSeek(), 2 * kUnitsPerSecond);
        EXPECT_TRUE(ClockTimerRuns(p.app.m_hWnd));
        p.app.OnTimer();
        EXPECT_EQ(PlayerWindow::TextOf(p.app.m_hTimeLabel), "0: 0: 2");
        EXPECT_TRUE(ClockTimerRuns(p.app.m_hWnd));
    }
}

// A seek onto the end: the next tick finds the thumb there and stops the clock on the length,
// not a second past it.
TEST_F(ClockTest, ATickAfterASeekToTheEndShowsTheLength) {
    const std::pair<const char*, HRESULT (CPlayerApp::*)()> seeks[] = {
        {"next", &CPlayerApp::OnNext}, {"fast forward", &CPlayerApp::OnFastForward}};
    for (const auto& [name, seek] : seeks) {
        SCOPED_TRACE(name);
        PlayingPlayer p(Host(), 60);
        p.graph().media.current = 595 * kUnitsPerSecond / 10;
        ASSERT_EQ(S_OK, (p.app.*seek)());
        p.app.OnTimer();
        EXPECT_EQ(PlayerWindow::TextOf(p.app.m_hTimeLabel), "0: 1: 0");
        EXPECT_EQ(SliderPos(p.app.m_hSeekBar), 60);
        EXPECT_EQ(p.app.m_llSeekPos, 60);
        EXPECT_FALSE(ClockTimerRuns(p.app.m_hWnd));
    }
}

TEST_F(ClockTest, AfterTheEndASeekInAPauseLeavesTheClockToPlay) {
    PlayingPlayer p(Host(), 6);
    p.Drag(5);
    p.app.OnTimer();
    ASSERT_FALSE(p.app.m_bClockRunning);
    ASSERT_EQ(S_OK, p.app.OnPause());
    p.Drag(1);
    EXPECT_FALSE(ClockTimerRuns(p.app.m_hWnd));
    ASSERT_EQ(S_OK, p.app.OnPlay());
    EXPECT_TRUE(ClockTimerRuns(p.app.m_hWnd));
    p.app.OnTimer();
    EXPECT_EQ(PlayerWindow::TextOf(p.app.m_hTimeLabel), "0: 0: 2");
}

// After Stop the graph stands at its start and Play restarts the display from zero; a seek
// in between moves the graph, and Play then goes on from where the seek put it.
TEST_F(ClockTest, ASeekWhileHaltedIsWherePlayGoesOnFrom) {
    using Halt = HRESULT (CPlayerApp::*)();
    using Seek = void (*)(PlayingPlayer&);
    const Seek drag = [](PlayingPlayer& p) { p.Drag(30); };
    const Seek fastForward = [](PlayingPlayer& p) { ASSERT_EQ(S_OK, p.app.OnFastForward()); };
    const Seek previous = [](PlayingPlayer& p) { ASSERT_EQ(S_OK, p.app.OnPrevious(0)); };
    const Seek next = [](PlayingPlayer& p) {
        p.graph().media.stop = 50 * kUnitsPerSecond;
        ASSERT_EQ(S_OK, p.app.OnNext());
    };
    const struct {
        const char* name;
        Halt halt;
        Seek seek;
        const char* shown;
        LONG slider;
    } cases[] = {
        {"stop, then the slider", &CPlayerApp::OnStop, drag, "0: 0: 31", 31},
        {"stop, then fast forward", &CPlayerApp::OnStop, fastForward, "0: 0: 2", 2},
        {"stop, then previous", &CPlayerApp::OnStop, previous, "0: 0: 2", 2},
        {"stop, then next", &CPlayerApp::OnStop, next, "0: 0: 51", 51},
        {"pause, then the slider", &CPlayerApp::OnPause, drag, "0: 0: 31", 31},
        {"pause, then fast forward", &CPlayerApp::OnPause, fastForward, "0: 0: 22", 22},
        {"pause, then next", &CPlayerApp::OnPause, next, "0: 0: 51", 51},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlayingPlayer p(Host(), 60);
        for (int i = 0; i < 5; ++i)
            p.app.OnTimer();
        p.graph().media.current = 20 * kUnitsPerSecond;
        ASSERT_EQ(S_OK, (p.app.*c.halt)());
        c.seek(p);
        EXPECT_FALSE(ClockTimerRuns(p.app.m_hWnd));
        ASSERT_EQ(S_OK, p.app.OnPlay());
        p.app.OnTimer();
        EXPECT_EQ(PlayerWindow::TextOf(p.app.m_hTimeLabel), c.shown);
        EXPECT_EQ(SliderPos(p.app.m_hSeekBar), c.slider);
    }
}

TEST_F(ClockTest, MediaShorterThanASecondNeverRunsTheClock) {
    for (const LONGLONG llUnits : {LONGLONG{0}, kUnitsPerSecond / 2}) {
        SCOPED_TRACE(testing::Message() << "length " << llUnits << " x 100 ns");
        FakePlayer p(Host());
        p.graph().media.duration = llUnits;
        ASSERT_EQ(S_OK, p.Open());
        EXPECT_EQ(p.app.m_llDuration, 0);
        EXPECT_EQ(PlayerWindow::TextOf(p.app.m_hLengthLabel), "0: 0: 0");
        EXPECT_EQ(SliderMax(p.app.m_hSeekBar), 0);
        // The length label's display already found the thumb at the end.
        EXPECT_FALSE(p.app.m_bClockRunning);
        ASSERT_EQ(S_OK, p.app.OnPlay());
        p.app.OnTimer();
        EXPECT_EQ(SliderPos(p.app.m_hSeekBar), 0);
        EXPECT_FALSE(ClockTimerRuns(p.app.m_hWnd));
    }
}

TEST_F(ClockTest, ANewFileStartsTheDisplayAtZero) {
    using Before = void (*)(FakePlayer&);
    const struct {
        const char* name;
        Before before;
    } cases[] = {
        {"after another file played and was seeked",
         [](FakePlayer& p) {
             p.graph().media.duration = 600 * kUnitsPerSecond;
             ASSERT_EQ(S_OK, p.Open());
             ASSERT_EQ(S_OK, p.app.OnPlay());
             SendMessageA(p.app.m_hSeekBar, TBM_SETPOS, TRUE, 400);
             p.app.OnHScroll(p.app.m_hSeekBar);
             p.app.OnTimer();
             ASSERT_EQ(SliderPos(p.app.m_hSeekBar), 401);
         }},
        {"after a slider notification without a graph, its dialog cancelled",
         [](FakePlayer& p) {
             p.dialog.Cancel();
             p.app.OnHScroll(p.app.m_hSeekBar);
             ASSERT_EQ(nullptr, p.app.m_pGB);
             p.dialog.Choose(kPath);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlayer p(Host());
        c.before(p);
        p.graph().media.duration = 300 * kUnitsPerSecond;
        ASSERT_EQ(S_OK, p.Open());
        EXPECT_EQ(SliderPos(p.app.m_hSeekBar), 0);
        EXPECT_EQ(SliderMax(p.app.m_hSeekBar), 300);
        EXPECT_EQ(p.app.m_llSeekPos, 0);
        EXPECT_EQ(PlayerWindow::TextOf(p.app.m_hLengthLabel), "0: 5: 0");
        ASSERT_EQ(S_OK, p.app.OnPlay());
        p.app.OnTimer();
        EXPECT_EQ(PlayerWindow::TextOf(p.app.m_hTimeLabel), "0: 0: 1");
        EXPECT_EQ(SliderPos(p.app.m_hSeekBar), 1);
    }
}

}  // namespace
