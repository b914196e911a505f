/*
 * Steps the volume and balance of CPlayerApp and checks the values that reach the fake graph's
 * IBasicAudio. The two commands share a signature, so tables of member pointers drive both through
 * the same loops. The level fields carry the state from step to step, and a fresh application
 * starts both at 0.5. Failures are injected into the fake graph and judged by the HRESULT, the
 * debug text and the level left behind.
 */
#include "app/PlayerApp.h"
#include "tests/win/support/DebugCapture.h"
#include "tests/win/support/FakeGraph.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Step = HRESULT (CPlayerApp::*)(BOOL);
using Level = float CPlayerApp::*;

const Step kVolume = &CPlayerApp::OnVolume;
const Step kBalance = &CPlayerApp::OnBalance;

// The values a run of steps sent to the graph, in order.
std::vector<LONGLONG> Sent(const FakeGraph& graph, const std::string& method) {
    std::vector<LONGLONG> values;
    // The graph's log is filtered by method name, since one kit may record both setters. A
    // matching call without arguments makes at() throw, which fails the test.
    for (const FakeCall& call : graph.Calls())
        if (call.method == method)
            values.push_back(call.args.at(0));
    return values;
}

TEST(VolumeTest, StepsFromTheStartLevelWalkTheLadderAndStopAtItsEnds) {
    // The expected values fit a step of 0.1 and a base-10 logarithm times 1000, cut toward zero.
    // Volume uses the level itself: 0.4 gives -397.9, sent as -397. Balance uses level / (1 -
    // level): 0.4 / 0.6 gives -176, and 0.6 / 0.4 gives 176. At level 0 both send -10000; at level
    // 1 volume sends 0 and balance 10000.
    const struct {
        const char* name;
        Step step;
        BOOL bUp;
        const char* method;
        std::vector<LONGLONG> sent;  // seven steps
    } cases[] = {
        // The fifth step down leaves the float remainder 1.5e-8 (-7823), the sixth reaches 0.
        {"volume down",
         kVolume,
         FALSE,
         "IBasicAudio::put_Volume",
         {-397, -522, -698, -999, -7823, -10000, -10000}},
        {"volume up", kVolume, TRUE, "IBasicAudio::put_Volume", {-221, -154, -96, -45, 0, 0, 0}},
        {"balance left",
         kBalance,
         FALSE,
         "IBasicAudio::put_Balance",
         {-176, -367, -602, -954, -7823, -10000, -10000}},
        {"balance right",
         kBalance,
         TRUE,
         "IBasicAudio::put_Balance",
         {176, 367, 602, 954, 10000, 10000, 10000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeGraphKit kit;
        CPlayerApp app;
        app.m_pGB = static_cast<IGraphBuilder*>(kit.graph.Get());
        DebugCapture capture;
        // The length of the expected list sets the number of steps. Steps at the end of the ladder
        // must still succeed and send the end value again, or the lists would differ in length.
        for (size_t i = 0; i < c.sent.size(); ++i)
            EXPECT_EQ(S_OK, (app.*c.step)(c.bUp)) << "step " << i + 1;
        EXPECT_EQ(Sent(*kit.graph.Get(), c.method), c.sent);
        EXPECT_TRUE(capture.Messages().empty());
        app.m_pGB.Reset();
    }
}

TEST(VolumeTest, VolumeAndBalanceStepLevelsOfTheirOwn) {
    FakeGraphKit kit;
    CPlayerApp app;
    app.m_pGB = static_cast<IGraphBuilder*>(kit.graph.Get());
    EXPECT_EQ(S_OK, app.OnVolume(FALSE));
    EXPECT_EQ(S_OK, app.OnVolume(FALSE));
    EXPECT_EQ(S_OK, app.OnBalance(TRUE));
    EXPECT_EQ(S_OK, app.OnVolume(TRUE));
    // Volume goes 0.5, 0.4, 0.3, 0.4, so the third value equals the first; the balance step in
    // between must not disturb it.
    EXPECT_EQ(Sent(*kit.graph.Get(), "IBasicAudio::put_Volume"),
              (std::vector<LONGLONG>{-397, -522, -397}));
    EXPECT_EQ(Sent(*kit.graph.Get(), "IBasicAudio::put_Balance"), (std::vector<LONGLONG>{176}));
    // Repeated float steps may miss 0.4f by a few units in the last place, so the comparison
    // allows for rounding.
    EXPECT_FLOAT_EQ(app.m_fAudioLevel, 0.4f);
    EXPECT_FLOAT_EQ(app.m_fBalanceLevel, 0.6f);
    app.m_pGB.Reset();
}

TEST(VolumeTest, EachFailureIsReportedAndEndsTheStep) {
    const std::string query =
        "FAILED(hr=0x80004002) in m_pGB->QueryInterface(IID_IBasicAudio, (void **)&pBA)\n";
    const auto failQuery = [](FakeGraph& g) { g.FailQuery(IID_IBasicAudio, E_NOINTERFACE); };
    const auto yieldNothing = [](FakeGraph& g) { g.QueryYieldsNothing(IID_IBasicAudio); };
    const Level audio = &CPlayerApp::m_fAudioLevel;
    const Level balance = &CPlayerApp::m_fBalanceLevel;
    // The level is stepped only once the interface is in hand: a failed or empty query leaves 0.5,
    // while a failing setter leaves 0.6. An empty query is turned into E_FAIL without any debug
    // text.
    const struct {
        const char* name;
        Step step;
        Level level;
        std::function<void(FakeGraph&)> arrange;
        HRESULT result;
        std::vector<std::string> messages;
        float levelAfter;  // a failed setter keeps the level stepped before it
    } cases[] = {
        {"volume query fails", kVolume, audio, failQuery, E_NOINTERFACE, {query}, 0.5f},
        {"balance query fails", kBalance, balance, failQuery, E_NOINTERFACE, {query}, 0.5f},
        {"volume query yields nothing", kVolume, audio, yieldNothing, E_FAIL, {}, 0.5f},
        {"balance query yields nothing", kBalance, balance, yieldNothing, E_FAIL, {}, 0.5f},
        {"put_Volume fails",
         kVolume,
         audio,
         [](FakeGraph& g) { g.Fail("IBasicAudio::put_Volume", E_UNEXPECTED); },
         E_UNEXPECTED,
         {"FAILED(hr=0x8000ffff) in pBA->put_Volume((long)lfVolume)\n"},
         0.6f},
        {"put_Balance fails",
         kBalance,
         balance,
         [](FakeGraph& g) { g.Fail("IBasicAudio::put_Balance", E_FAIL); },
         E_FAIL,
         {"FAILED(hr=0x80004005) in pBA->put_Balance((long)lfBalance)\n"},
         0.6f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeGraphKit kit;
        CPlayerApp app;
        // The fault is set before the application receives the graph, so its first query already
        // meets it.
        c.arrange(*kit.graph.Get());
        app.m_pGB = static_cast<IGraphBuilder*>(kit.graph.Get());
        DebugCapture capture;
        EXPECT_EQ(c.result, (app.*c.step)(TRUE));
        EXPECT_EQ(capture.Messages(), c.messages);
        EXPECT_FLOAT_EQ(app.*c.level, c.levelAfter);
        app.m_pGB.Reset();
    }
}

TEST(VolumeTest, WithoutAGraphNothingIsSteppedOrReported) {
    CPlayerApp app;
    DebugCapture capture;
    for (BOOL bUp : {FALSE, TRUE}) {
        EXPECT_EQ(E_ABORT, app.OnVolume(bUp));
        EXPECT_EQ(E_ABORT, app.OnBalance(bUp));
    }
    EXPECT_TRUE(capture.Messages().empty());
    // An exact comparison is right here: 0.5 has an exact float form and no arithmetic may have
    // touched it.
    EXPECT_EQ(app.m_fAudioLevel, 0.5f);
    EXPECT_EQ(app.m_fBalanceLevel, 0.5f);
}

}  // namespace
