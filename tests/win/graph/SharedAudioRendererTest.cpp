// The audio renderer that every graph shares, over the fake graph kit: created once, put into
// each graph before rendering, taken out of it before it goes, given fresh levels each time.
#include "tests/win/graph/FakePlayer.h"

#include <functional>
#include <string>
#include <vector>

namespace {

const wchar_t kAudioName[] = L"Default DirectSound Device";
const std::string kCreate =
    "CoCreateInstance(CLSID_DSoundRender, NULL, CLSCTX_INPROC_SERVER, IID_IBaseFilter, "
    "(void **)&pAudioRenderer)";

bool HasFilter(const FakeGraph& graph, const wchar_t* name) {
    for (const std::wstring& n : graph.FilterNames())
        if (n == name)
            return true;
    return false;
}

class SharedAudioRendererTest : public SharedWindowTest {};

TEST_F(SharedAudioRendererTest, OneRendererServesEveryGraphAndOutlivesEach) {
    FakePlayer p(Host());
    DebugCapture capture;
    ASSERT_EQ(S_OK, p.Open());
    EXPECT_EQ(p.app.m_pAudioRenderer.Get(), static_cast<IBaseFilter*>(p.kit.audio.Get()));
    EXPECT_EQ(p.kit.audio->name, kAudioName);
    // As if the volume and balance steps had reached it through the graph.
    p.kit.audio->volume = -2000;
    p.kit.audio->balance = 600;

    ASSERT_EQ(S_OK, p.app.OnFileClose());
    EXPECT_EQ(p.graph().RefCount(), 1u);             // the kit's alone: the player let it go
    EXPECT_FALSE(HasFilter(p.graph(), kAudioName));  // but took the renderer out first
    EXPECT_EQ(p.app.m_pAudioRenderer.Get(), static_cast<IBaseFilter*>(p.kit.audio.Get()));

    p.kit.audio->ClearCalls();
    ASSERT_EQ(S_OK, p.Open());
    EXPECT_EQ(1, p.kit.factory.Requests(CLSID_DSoundRender));
    EXPECT_TRUE(HasFilter(p.graph(), kAudioName));
    EXPECT_EQ(p.kit.audio->volume, 0);
    EXPECT_EQ(p.kit.audio->balance, 0);
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{});
    EXPECT_EQ(S_OK, p.app.OnFileClose());
}

TEST_F(SharedAudioRendererTest, FileWithoutSoundLeavesItOutOfTheGraph) {
    FakePlayer p(Host());
    p.kit.audio->connected = false;
    DebugCapture capture;
    ASSERT_EQ(S_OK, p.Open());
    EXPECT_FALSE(HasFilter(p.graph(), kAudioName));
    EXPECT_EQ(p.app.m_pAudioRenderer.Get(), static_cast<IBaseFilter*>(p.kit.audio.Get()));
    p.graph().ClearCalls();
    EXPECT_EQ(S_OK, p.app.OnFileClose());
    EXPECT_EQ(0, p.graph().Count("IGraphBuilder::RemoveFilter"));
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{});
}

TEST_F(SharedAudioRendererTest, FailuresAreReportedAndTheGraphRendersWithoutIt) {
    using Arrange = std::function<void(FakePlayer&)>;
    const struct {
        const char* name;
        Arrange arrange;  // after a first open and close
        std::vector<std::string> messages;
        bool inGraph;
    } cases[] = {
        {"levels not readable",
         [](FakePlayer& p) { p.kit.audio->FailQuery(IID_IBasicAudio, E_NOINTERFACE); },
         {Failed(E_NOINTERFACE, "pAudioRenderer->QueryInterface(IID_IBasicAudio, (void **)&pBA)")},
         true},
        {"volume refused",
         [](FakePlayer& p) { p.kit.audio->Fail("IBasicAudio::put_Volume", E_FAIL); },
         {Failed(E_FAIL, "pBA->put_Volume(0)")},
         true},
        {"balance refused",
         [](FakePlayer& p) { p.kit.audio->Fail("IBasicAudio::put_Balance", E_FAIL); },
         {Failed(E_FAIL, "pBA->put_Balance(0)")},
         true},
        {"not added",
         [](FakePlayer& p) { p.graph().Fail("IGraphBuilder::AddFilter", E_FAIL, kAudioName); },
         {Failed(E_FAIL, "m_pGB->AddFilter(pAudioRenderer, L\"Default DirectSound Device\")")},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlayer p(Host());
        ASSERT_EQ(S_OK, p.Open());
        ASSERT_EQ(S_OK, p.app.OnFileClose());
        c.arrange(p);
        DebugCapture capture;
        EXPECT_EQ(S_OK, p.Open());
        EXPECT_EQ(capture.Messages(), c.messages);
        EXPECT_EQ(HasFilter(p.graph(), kAudioName), c.inGraph);
        EXPECT_EQ(S_OK, p.app.OnFileClose());
    }

    // Not created: the graph renders its sound with a renderer of its own.
    FakePlayer p(Host());
    p.kit.factory.FailCreate(CLSID_DSoundRender, REGDB_E_CLASSNOTREG);
    DebugCapture capture;
    EXPECT_EQ(S_OK, p.Open());
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{Failed(REGDB_E_CLASSNOTREG, kCreate)});
    EXPECT_EQ(nullptr, p.app.m_pAudioRenderer);
    EXPECT_EQ(S_OK, p.app.OnFileClose());

    // Not taken out at close: reported, and it goes with the graph.
    FakePlayer q(Host());
    ASSERT_EQ(S_OK, q.Open());
    q.graph().Fail("IGraphBuilder::RemoveFilter", E_FAIL, kAudioName);
    capture.Clear();
    EXPECT_EQ(S_OK, q.app.OnFileClose());
    EXPECT_EQ(capture.Messages(),
              std::vector<std::string>{Failed(E_FAIL, "m_pGB->RemoveFilter(pAudioRenderer)")});
}

}  // namespace
