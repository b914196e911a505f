// Picture-open through the routing over the fake graph kit: the media closes, then Play asks
// for a file with the ordinary open dialog.
#include "tests/win/graph/FakePlayer.h"

#include "res/resource.h"

#include <string>
#include <vector>

namespace {

class CaptureOpen2Test : public SharedWindowTest {
protected:
    static void PictureOpen(FakePlayer& p) { p.app.OnCommand(p.app.m_hWnd, IDM_CAPTURE_OPEN2, 0); }
};

// Two dialogs are counted because p.Open() shows the first; index 1 is the one Play shows once the
// graph is gone, and its cancel is what comes out as the E_ABORT message.
TEST_F(CaptureOpen2Test, ClosesTheMediaAndACancelledOpenLeavesNone) {
    FakePlayer p(Host());
    ASSERT_EQ(S_OK, p.Open());
    p.app.OnPlay();
    p.dialog.Cancel();
    DebugCapture capture;
    PictureOpen(p);
    EXPECT_EQ(p.app.m_pGB, nullptr);
    EXPECT_EQ(p.app.m_pSG, nullptr);
    ASSERT_EQ(p.dialog.Shown().size(), 2u);
    EXPECT_EQ(p.dialog.Shown()[1].title, "Open Media File...");
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{Failed(E_ABORT, "OnFileOpen()")});
}

TEST_F(CaptureOpen2Test, WithoutMediaTheChosenFilePlays) {
    FakePlayer p(Host());
    DebugCapture capture;
    // With nothing to close the direct call returns S_OK and asks for no file: the one dialog
    // counted below is the routed command's.
    EXPECT_EQ(S_OK, p.app.OnCaptureOpen2());
    PictureOpen(p);
    ASSERT_NE(p.app.m_pGB, nullptr);
    EXPECT_EQ(p.dialog.Shown().size(), 1u);
    EXPECT_EQ(p.graph().renderedFile, L"Z:\\media\\clip.avi");
    EXPECT_EQ(p.graph().Count("IMediaControl::Run"), 1);
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{});
    EXPECT_EQ(S_OK, p.app.OnFileClose());
}

TEST_F(CaptureOpen2Test, AFailingCloseIsReportedAndTheOpenGraphPlays) {
    FakePlayer p(Host());
    ASSERT_EQ(S_OK, p.Open());
    // The close asks for this interface, so refusing it makes the close fail, and the refusal
    // still stands when the routed command runs below: Play then finds the old graph and runs it.
    p.graph().FailQuery(IID_IMediaEventEx, E_NOINTERFACE);
    DebugCapture capture;
    EXPECT_EQ(E_NOINTERFACE, p.app.OnCaptureOpen2());
    // Read before the routed command runs, so these are the direct call's messages only.
    EXPECT_EQ(capture.Messages(),
              (std::vector<std::string>{
                  Failed(E_NOINTERFACE, "m_pGB->QueryInterface(IID_IMediaEventEx, (void **)&pME)"),
                  Failed(E_NOINTERFACE, "OnFileClose()")}));
    ASSERT_NE(p.app.m_pGB, nullptr);
    PictureOpen(p);
    EXPECT_EQ(p.graph().Count("IMediaControl::Run"), 1);
    EXPECT_EQ(p.dialog.Shown().size(), 1u) << "only the open of the test itself";
}

}  // namespace
