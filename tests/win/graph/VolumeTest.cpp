#include "app/PlayerApp.h"
#include "tests/win/support/DebugCapture.h"
#include "tests/win/support/FakeGraph.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class VolumeTest : public ::testing::Test {
protected:
    VolumeTest() { app.m_pGB = static_cast<IGraphBuilder*>(kit.graph.Get()); }
    ~VolumeTest() override { app.m_pGB.Reset(); }

    std::vector<LONGLONG> Sent(const std::string& method) const
    {
        std::vector<LONGLONG> values;
        for (const FakeCall& call : kit.graph->Calls())
            if (call.method == method)
                values.push_back(call.args.at(0));
        return values;
    }

    FakeGraphKit kit;
    CPlayerApp app;
};

TEST_F(VolumeTest, VolumeAndBalanceStepLevelsOfTheirOwn)
{
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(S_OK, app.OnVolume(FALSE));
    EXPECT_EQ(S_OK, app.OnBalance(TRUE));
    EXPECT_EQ(S_OK, app.OnVolume(TRUE));
    EXPECT_EQ(S_OK, app.OnBalance(FALSE));
    EXPECT_EQ(S_OK, app.OnBalance(FALSE));

    EXPECT_EQ(Sent("IBasicAudio::put_Volume"),
              (std::vector<LONGLONG>{-397, -522, -698, -999, -7823, -10000, -999}));
    EXPECT_EQ(Sent("IBasicAudio::put_Balance"), (std::vector<LONGLONG>{176, 0, -176}));
    EXPECT_FLOAT_EQ(app.m_fAudioLevel, 0.1f);
    EXPECT_FLOAT_EQ(app.m_fBalanceLevel, 0.4f);
}

struct AudioFailure {
    const char* name;
    HRESULT (CPlayerApp::*step)(BOOL);
    float CPlayerApp::*level;
    std::function<void(FakeGraph&)> arrange;
    HRESULT result;
    std::vector<std::string> messages;
    float levelAfter;  // a failed call keeps the level stepped before it
};

TEST(VolumeFailureTest, EachFailureIsReportedAndEndsTheStep)
{
    const std::string query =
        "FAILED(hr=0x80004002) in m_pGB->QueryInterface(IID_IBasicAudio, (void **)&pBA)\n";
    const auto failQuery = [](FakeGraph& g) { g.FailQuery(IID_IBasicAudio, E_NOINTERFACE); };
    const auto yieldNothing = [](FakeGraph& g) { g.QueryYieldsNothing(IID_IBasicAudio); };
    const auto volume = &CPlayerApp::OnVolume;
    const auto balance = &CPlayerApp::OnBalance;
    const auto audioLevel = &CPlayerApp::m_fAudioLevel;
    const auto balanceLevel = &CPlayerApp::m_fBalanceLevel;
    const AudioFailure cases[] = {
        {"volume query fails", volume, audioLevel, failQuery, E_NOINTERFACE, {query}, 0.5f},
        {"balance query fails", balance, balanceLevel, failQuery, E_NOINTERFACE, {query}, 0.5f},
        {"volume query yields nothing", volume, audioLevel, yieldNothing, E_FAIL, {}, 0.5f},
        {"balance query yields nothing", balance, balanceLevel, yieldNothing, E_FAIL, {}, 0.5f},
        {"put_Volume fails", volume, audioLevel,
         [](FakeGraph& g) { g.Fail("IBasicAudio::put_Volume", E_UNEXPECTED); }, E_UNEXPECTED,
         {"FAILED(hr=0x8000ffff) in pBA->put_Volume((long)lfVolume)\n"}, 0.6f},
        {"put_Balance fails", balance, balanceLevel,
         [](FakeGraph& g) { g.Fail("IBasicAudio::put_Balance", E_FAIL); }, E_FAIL,
         {"FAILED(hr=0x80004005) in pBA->put_Balance((long)lfBalance)\n"}, 0.6f},
    };
    for (const AudioFailure& c : cases) {
        SCOPED_TRACE(c.name);
        FakeGraphKit kit;
        CPlayerApp app;
        c.arrange(*kit.graph.Get());
        app.m_pGB = static_cast<IGraphBuilder*>(kit.graph.Get());
        DebugCapture capture;
        EXPECT_EQ(c.result, (app.*c.step)(TRUE));
        EXPECT_EQ(capture.Messages(), c.messages);
        EXPECT_FLOAT_EQ(app.*c.level, c.levelAfter);
        app.m_pGB.Reset();
    }
}

TEST_F(VolumeTest, WithoutAGraphNothingIsSteppedOrReported)
{
    app.m_pGB.Reset();
    DebugCapture capture;
    EXPECT_EQ(E_ABORT, app.OnVolume(TRUE));
    EXPECT_EQ(E_ABORT, app.OnBalance(TRUE));
    EXPECT_TRUE(capture.Messages().empty());
    EXPECT_EQ(app.m_fAudioLevel, 0.5f);
    EXPECT_EQ(app.m_fBalanceLevel, 0.5f);
}

}  // namespace
