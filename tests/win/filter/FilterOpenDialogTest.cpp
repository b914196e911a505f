// The Filter1 command's dialog and routing, in a process of its own: both open commands keep
// their dialog's first-use flag for the whole process, and this test must see them unspent.
#include "tests/win/graph/FakePlayer.h"

#include "app/Settings.h"
#include "res/resource.h"
#include "tests/win/support/Utf8.h"

#include <string>
#include <vector>

namespace {

class FilterOpenDialogTest : public SharedWindowTest {};

TEST_F(FilterOpenDialogTest, FirstUsesAreTheCommandsOwnAndFilter1PlaysAtOnce) {
    FakePlayer p(Host());
    const std::string pictures = Utf8Of(GetPictureFolder());

    // A cancelled Filter1 leaves no graph, so the Play that follows it asks with Open's dialog.
    p.dialog.Cancel();
    DebugCapture capture;
    p.app.OnCommand(p.app.m_hWnd, IDM_FILTER1, 0);
    EXPECT_EQ(nullptr, p.app.m_pGB);
    EXPECT_EQ(0, p.graph().Count("IMediaControl::Run"));

    p.dialog.Choose(kPath);
    p.app.OnCommand(p.app.m_hWnd, IDM_FILTER1, 0);
    EXPECT_EQ(1, p.graph().Count("IMediaControl::Run"));
    EXPECT_EQ(p.graph().FilterNames(),
              (std::vector<std::wstring>{L"Default DirectSound Device", L"Video Renderer",
                                         L"SampleGrabber", L"Dynamic Filter"}));
    EXPECT_EQ(S_OK, p.app.OnFileOpen());
    EXPECT_EQ(S_OK, p.app.OnFilterOpen());

    const auto& shown = p.dialog.Shown();
    ASSERT_EQ(shown.size(), 5u);
    // Filter1, then Open (through Play), each on its first use; then neither again.
    const bool hasFolder[] = {true, true, false, false, false};
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown[i].hasInitialDir, hasFolder[i]);
        if (hasFolder[i]) {
            EXPECT_EQ(shown[i].initialDir, pictures);
        }
        EXPECT_EQ(shown[i].title, "Open Media File...");
        EXPECT_EQ(shown[i].flags, 0x1804u);
        EXPECT_EQ(shown[i].file, p.app.m_szFileName);
        EXPECT_EQ(shown[i].fileTitle, p.app.m_szFileTitle);
    }
    // The shared file buffer: Filter1's dialog starts with the path Open chose.
    EXPECT_EQ(shown[4].initialFile, kPath);
    // Filter1's cancel says nothing; Play reports the cancelled Open it ran.
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{Failed(E_ABORT, "OnFileOpen()")});
    EXPECT_EQ(S_OK, p.app.OnFileClose());
}

}  // namespace
