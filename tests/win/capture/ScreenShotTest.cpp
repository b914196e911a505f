// Screenshots over a fake Sample Grabber into a pictures folder of this test program's own.
#include <windows.h>
#include <dshow.h>
#include <dvdmedia.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/PlayerApp.h"
#include "app/Settings.h"
#include "tests/win/capture/ScriptedNotice.h"
#include "tests/win/capture/TestFiles.h"
#include "tests/win/support/DebugCapture.h"
#include "tests/win/support/FakeFilter.h"
#include "tests/win/support/Utf8.h"

using Microsoft::WRL::ComPtr;

namespace {

const wchar_t kNoticeText[] = L"My Document에 My picture 폴더에 캡쳐되었습니다.";
const wchar_t kNoticeCaption[] = L"알림";

// The pictures folder, given to the player before anything reads the setting. It is as long
// as a folder can be while names of picture numbers up to nine digits long still fit a path
// (MAX_PATH with the terminator): picture999999999.bmp is the last name that fits. Its name
// holds letters that no ANSI code page has together; the test's texts are UTF-8.
constexpr size_t kFolderChars = MAX_PATH - 1 - (sizeof "picture999999999.bmp" - 1);
const char kFolderStart[] = u8"screenshot 사진 фото 相片 🎞 ";

// Builds the name once, on the first call, so a later change of the current folder doesn't move
// it. The start is padded with x to 238 characters and the backslash makes 239, counted in UTF-16
// units. Adding the 20 characters of picture999999999.bmp gives 259, which with the terminator is
// exactly MAX_PATH.
const std::string& Folder() {
    static const std::string folder = [] {
        std::wstring name = WideOf(CurrentFolder() + kFolderStart);
        name.resize(kFolderChars - 1, L'x');
        return Utf8Of(name + L"\\");
    }();
    return folder;
}

// GoogleTest runs this once before the first test, so the environment variable is in place before
// a fixture creates its CPlayerApp. The folder itself is not made here; each test's SetUp does
// that.
class PicturesFolderSetting : public ::testing::Environment {
    void SetUp() override {
        // A start of 239 characters or more would be cut by the resize in Folder(), losing part of
        // the name instead of padding it.
        ASSERT_LT(WideOf(CurrentFolder() + kFolderStart).size(), kFolderChars)
            << "the test's folder is too deep";
        ASSERT_EQ(WideOf(Folder()).size(), kFolderChars);
        ASSERT_NE(ThroughAnsi(WideOf(Folder())), WideOf(Folder())) << "an ANSI name proves nothing";
        ASSERT_TRUE(SetEnvironmentVariableW(L"MARVOLET_PICTURE_FOLDER", WideOf(Folder()).c_str()));
        // Reading the setting back through the player's own function shows that the name survives
        // the trip unchanged.
        ASSERT_EQ(Utf8Of(GetPictureFolder()), Folder());
    }
};
::testing::Environment* const g_setting =
    ::testing::AddGlobalTestEnvironment(new PicturesFolderSetting);

// Path the player is expected to give picture n. Folder() already ends in a backslash, so the name
// follows directly.
std::string Picture(int n) { return Folder() + "picture" + std::to_string(n) + ".bmp"; }

// A positive height means bottom-up rows. sizeImage is stored as given and not checked against the
// dimensions, which lets a test state 0 or more bytes than the frame holds.
BITMAPINFOHEADER Rgb24(LONG width, LONG height, DWORD sizeImage) {
    BITMAPINFOHEADER bih{};
    bih.biSize = sizeof bih;
    bih.biWidth = width;
    bih.biHeight = height;
    bih.biPlanes = 1;
    bih.biBitCount = 24;
    bih.biCompression = BI_RGB;
    bih.biSizeImage = sizeImage;
    bih.biXPelsPerMeter = 3780;  // something to see copied
    bih.biClrImportant = 7;
    return bih;
}

// Test pixels whose bytes differ by position, so shifted or swapped data shows up. The i / 251
// term breaks the 256-byte period of i * 7: byte 0 is 0, but byte 256 is 1792 + 1 = 1793, which is
// 1 as a BYTE. A different salt gives a different frame of the same size.
std::vector<BYTE> Pattern(size_t bytes, unsigned salt = 0) {
    std::vector<BYTE> frame(bytes);
    for (size_t i = 0; i < bytes; ++i)
        frame[i] = static_cast<BYTE>(i * 7 + i / 251 + salt);
    return frame;
}

// A connected VIDEOINFOHEADER format block around bih, cut to formatBytes.
std::vector<BYTE> VideoInfo(const BITMAPINFOHEADER& bih, size_t formatBytes = 88) {
    VIDEOINFOHEADER vih{};
    SetRect(&vih.rcSource, 0, 0, bih.biWidth, bih.biHeight);
    vih.AvgTimePerFrame = 400000;
    vih.bmiHeader = bih;
    std::vector<BYTE> block(sizeof vih);
    std::memcpy(block.data(), &vih, sizeof vih);
    // The full structure is 88 bytes, so the default leaves the block whole and a smaller
    // formatBytes drops bytes from its end.
    block.resize(formatBytes);
    return block;
}

// What a screenshot file of the frame under bih must hold: bfSize and biSizeImage state the
// pixel bytes kept.
std::vector<unsigned char> ExpectedFile(BITMAPINFOHEADER bih, const std::vector<BYTE>& pixels) {
    // bih is a copy, so the caller's header keeps its stated size. The other fields, such as
    // biXPelsPerMeter, must reach the file unchanged.
    bih.biSizeImage = static_cast<DWORD>(pixels.size());
    BITMAPFILEHEADER bfh{};
    bfh.bfType = 0x4D42;
    bfh.bfSize = static_cast<DWORD>(54 + pixels.size());
    bfh.bfOffBits = 54;
    std::vector<unsigned char> file(54 + pixels.size());
    // The file header takes bytes 0 to 13, the info header 14 to 53, and the pixels start at 54,
    // matching bfOffBits. A 320 x 240 frame of 230400 bytes therefore makes a file of 230454.
    std::memcpy(file.data(), &bfh, 14);
    std::memcpy(file.data() + 14, &bih, 40);
    std::copy(pixels.begin(), pixels.end(), file.begin() + 54);
    return file;
}

// Gives each test an empty pictures folder, a fresh player whose count starts at 0, and a fake
// grabber shared by test and player. The scripted notice replaces the real message box, which
// would otherwise block the run until someone closed it.
class ScreenShotTest : public ::testing::Test {
protected:
    void SetUp() override {
        MakeEmptyFolder(Folder());
        app.m_pSG = grabber;
    }
    void TearDown() override {
        // The player's reference has to go first; then the fixture's own is the only one that may
        // remain, and a count above 1 means a screenshot kept one.
        app.m_pSG.Reset();
        EXPECT_EQ(grabber->RefCount(), 1u) << "a reference of the screenshot left behind";
        RemoveFolder(Folder());
    }

    // Sets up a frame and a matching connected format. The two are independent, so the frame may
    // be shorter than bih states.
    void Serve(const BITMAPINFOHEADER& bih, std::vector<BYTE> frame) {
        grabber->frame = std::move(frame);
        grabber->format = VideoInfo(bih);
    }

    ComPtr<FakeSampleGrabber> grabber = FakeSampleGrabber::Create();
    CPlayerApp app;
    ScriptedNotice notice;
    DebugCapture debug;
};

TEST_F(ScreenShotTest, WritesTheFrameAndShowsTheNoticeWhileTheFileIsStillOpen) {
    const BITMAPINFOHEADER bih = Rgb24(320, 240, 230400);
    Serve(bih, Pattern(230400));
    const std::vector<unsigned char> expected = ExpectedFile(bih, grabber->frame);
    ASSERT_EQ(expected.size(), 230454u);

    // The check is only stored here; it runs inside the OnScreenShot call below, when the player
    // shows its notice.
    notice.WhileNextIsOpen([&] {
        // Everything is written before the notice, and nobody else can open the file yet.
        WIN32_FILE_ATTRIBUTE_DATA data{};
        EXPECT_TRUE(GetFileAttributesExW(WideOf(Picture(1)).c_str(), GetFileExInfoStandard, &data));
        EXPECT_EQ(data.nFileSizeLow, 230454u);
        EXPECT_EQ(OpenForReadingError(Picture(1)), DWORD{ERROR_SHARING_VIOLATION});
    });
    app.OnScreenShot();

    ASSERT_EQ(notice.Shown().size(), 1u);
    const ScriptedNotice::Showing& shown = notice.Shown()[0];
    EXPECT_EQ(shown.owner, nullptr);
    EXPECT_EQ(shown.text, kNoticeText);
    EXPECT_EQ(shown.caption, kNoticeCaption);
    EXPECT_EQ(shown.type, UINT{MB_OK});
    // Once the notice has returned, the file must be closed: the same open that met a sharing
    // violation now succeeds.
    EXPECT_EQ(OpenForReadingError(Picture(1)), DWORD{ERROR_SUCCESS});
    EXPECT_EQ(ReadWholeFile(Picture(1)), expected);
    EXPECT_EQ(app.m_nCaptureCount, 1);

    // Salt 99 changes the pixels, so picture 2 matches only if the new frame was fetched rather
    // than the first one written again.
    grabber->frame = Pattern(230400, 99);
    app.OnScreenShot();
    EXPECT_EQ(ReadWholeFile(Picture(2)), ExpectedFile(bih, grabber->frame));
    EXPECT_EQ(FilesIn(Folder()), (std::vector<std::string>{"picture1.bmp", "picture2.bmp"}));
    EXPECT_EQ(notice.Shown().size(), 2u);
    EXPECT_EQ(debug.Messages(), std::vector<std::string>{});
}

// Each case spoils one thing in an otherwise good setup. Starting at 4 shows that the count is
// neither advanced nor reset when a screenshot stops before its file stage.
TEST_F(ScreenShotTest, NothingToTakeWritesNothingAndKeepsTheNumber) {
    struct Case {
        const char* what;
        std::function<void(CPlayerApp&, FakeSampleGrabber&)> arrange;
    };
    const Case cases[] = {
        {"no grabber", [](CPlayerApp& a, FakeSampleGrabber&) { a.m_pSG.Reset(); }},
        {"no grabber interface",
         [](CPlayerApp&, FakeSampleGrabber& g) { g.FailQuery(IID_ISampleGrabber, E_NOINTERFACE); }},
        {"grabber interface empty",
         [](CPlayerApp&, FakeSampleGrabber& g) { g.QueryYieldsNothing(IID_ISampleGrabber); }},
        {"no frame yet", [](CPlayerApp&, FakeSampleGrabber& g) { g.frame.clear(); }},
        {"frame not handed out",
         [](CPlayerApp&, FakeSampleGrabber& g) {
             g.Fail("ISampleGrabber::GetCurrentBuffer", E_UNEXPECTED);
         }},
        {"not connected", [](CPlayerApp&, FakeSampleGrabber& g) { g.format.clear(); }},
        {"type not handed out",
         [](CPlayerApp&, FakeSampleGrabber& g) {
             g.Fail("ISampleGrabber::GetConnectedMediaType", E_UNEXPECTED);
         }},
        {"format block one byte short",
         [](CPlayerApp&, FakeSampleGrabber& g) { g.format.pop_back(); }},
        {"format block of another type",
         [](CPlayerApp&, FakeSampleGrabber& g) {
             // The block grows beyond 88 bytes, so a size check alone would accept it; only the
             // format type tells the two layouts apart.
             g.formatType = FORMAT_VideoInfo2;
             g.format.resize(sizeof(VIDEOINFOHEADER2));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new grabber for each case keeps one case's scripted failure from leaking into the
        // next.
        ComPtr<FakeSampleGrabber> g = FakeSampleGrabber::Create();
        g->frame = Pattern(230400);
        g->format = VideoInfo(Rgb24(320, 240, 230400));
        app.m_pSG = g;
        app.m_nCaptureCount = 4;
        c.arrange(app, *g.Get());
        app.OnScreenShot();
        // Drops the player's reference before counting. In the first case it is already empty, and
        // a second Reset does nothing.
        app.m_pSG.Reset();
        EXPECT_EQ(g->RefCount(), 1u);
        EXPECT_EQ(app.m_nCaptureCount, 4);
        EXPECT_EQ(FilesIn(Folder()), std::vector<std::string>{});
    }
    EXPECT_EQ(notice.Shown().size(), 0u);
    EXPECT_EQ(debug.Messages(), std::vector<std::string>{});
}

TEST_F(ScreenShotTest, NamesOfEarlierRunsAreSkippedAndTheirFilesKept) {
    const std::vector<unsigned char> first = {'o', 'l', 'd', '1'}, second = {'o', 'l', 'd', '2'};
    WriteWholeFile(Picture(1), first);
    WriteWholeFile(Picture(2), second);
    WriteWholeFile(Picture(4), first);
    // Four pixels of 3 bytes make a 12-byte row, already a multiple of 4, so two rows need exactly
    // 24 bytes with no padding.
    Serve(Rgb24(4, 2, 24), Pattern(24));

    app.OnScreenShot();
    app.OnScreenShot();

    // The first screenshot passes over 1 and 2 and takes 3; the second passes over 4 and takes 5.
    EXPECT_EQ(app.m_nCaptureCount, 5);
    EXPECT_EQ(ReadWholeFile(Picture(1)), first);
    EXPECT_EQ(ReadWholeFile(Picture(2)), second);
    EXPECT_EQ(ReadWholeFile(Picture(4)), first);
    EXPECT_EQ(ReadWholeFile(Picture(3)), ExpectedFile(Rgb24(4, 2, 24), grabber->frame));
    EXPECT_EQ(ReadWholeFile(Picture(5)), ExpectedFile(Rgb24(4, 2, 24), grabber->frame));
    EXPECT_EQ(notice.Shown().size(), 2u);
}

TEST_F(ScreenShotTest, AFailedFileStageUsesUpItsNumberSilently) {
    Serve(Rgb24(4, 2, 24), Pattern(24));
    // Without the folder the file cannot be created, yet the count still moves from 0 to 1.
    RemoveFolder(Folder());
    app.OnScreenShot();
    EXPECT_EQ(app.m_nCaptureCount, 1);
    EXPECT_EQ(notice.Shown().size(), 0u);
    EXPECT_EQ(debug.Messages(), std::vector<std::string>{});

    ASSERT_TRUE(CreateDirectoryW(WideOf(Folder()).c_str(), nullptr));
    app.OnScreenShot();
    // Number 1 was spent on the failed attempt, so the next file is picture2.bmp although
    // picture1.bmp is free.
    EXPECT_EQ(FilesIn(Folder()), std::vector<std::string>{"picture2.bmp"});
    EXPECT_EQ(notice.Shown().size(), 1u);
}

TEST_F(ScreenShotTest, KeepsWhatTheFrameHasAndSaysSo) {
    struct Case {
        const char* what;
        BITMAPINFOHEADER bih;
        size_t frameBytes;
        size_t written;
    };
    // With a stated size of 0 the length follows from the dimensions: 320 * 3 * 240 = 230400. In
    // every case no more is written than the frame holds, so 5000 bytes stay 5000.
    const Case cases[] = {
        {"frame shorter than stated", Rgb24(320, 240, 230400), 100000, 100000},
        {"stated size 0: from the dimensions", Rgb24(320, 240, 0), 230400, 230400},
        {"stated size 0, short frame", Rgb24(320, 240, 0), 5000, 5000},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Serve(c.bih, Pattern(c.frameBytes));
        app.OnScreenShot();
        const std::vector<BYTE> kept(grabber->frame.begin(), grabber->frame.begin() + c.written);
        // The player lives across the cases, so each takes the next number. ExpectedFile puts the
        // bytes kept, not the stated size, into both headers.
        EXPECT_EQ(ReadWholeFile(Picture(++n)), ExpectedFile(c.bih, kept));
    }
    EXPECT_EQ(notice.Shown().size(), 3u);
}

// A number whose name makes the path too long is used up with a diagnostic; past INT_MAX there
// is no number left, and the count stays there instead of wrapping round.
TEST_F(ScreenShotTest, NumbersPastTheLongestPathAndPastIntMaxWriteNothingAndSaySo) {
    Serve(Rgb24(4, 2, 24), Pattern(24));
    // The next screenshot takes the count plus one, here 999999999.
    app.m_nCaptureCount = 999999998;
    app.OnScreenShot();
    EXPECT_EQ(ReadWholeFile(Picture(999999999)), ExpectedFile(Rgb24(4, 2, 24), grabber->frame));
    EXPECT_EQ(WideOf(Picture(999999999)).size(), size_t{MAX_PATH - 1})
        << "the longest path there is";
    EXPECT_EQ(debug.Messages(), std::vector<std::string>{});

    // The folder in the diagnostic as it is, in UTF-8.
    const std::string tooLong =
        "SaveBitmapFile: the path of picture1000000000.bmp in " + Folder() + " is too long\n";
    // Ten digits make the path 239 + 21 = 260 characters, leaving no room for the terminator
    // within MAX_PATH.
    app.OnScreenShot();
    EXPECT_EQ(app.m_nCaptureCount, 1000000000);
    EXPECT_EQ(debug.Messages(), std::vector<std::string>{tooLong});

    debug.Clear();
    // The first call reaches INT_MAX and fails on the path length; the two after it find no number
    // left, hence three messages in that order.
    app.m_nCaptureCount = INT_MAX - 1;
    app.OnScreenShot();
    EXPECT_EQ(app.m_nCaptureCount, INT_MAX);
    app.OnScreenShot();
    app.OnScreenShot();
    EXPECT_EQ(app.m_nCaptureCount, INT_MAX);
    const std::string noneLeft = "SaveBitmapFile: no picture number left\n";
    EXPECT_EQ(debug.Messages(),
              (std::vector<std::string>{"SaveBitmapFile: the path of picture2147483647.bmp in " +
                                            Folder() + " is too long\n",
                                        noneLeft, noneLeft}));
    EXPECT_EQ(FilesIn(Folder()), std::vector<std::string>{"picture999999999.bmp"});
    EXPECT_EQ(notice.Shown().size(), 1u);
}

TEST_F(ScreenShotTest, AFailedWriteLeavesNoFileAndNoNotice) {
    // Pixels the system cannot read: the third write fails after the headers went out.
    const SIZE_T bytes = 65536;
    // Committed pages without access give a valid address that WriteFile cannot read from, so the
    // write fails with an error code.
    void* unreadable = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
    ASSERT_NE(unreadable, nullptr);
    // Called directly because the fake grabber's frame is an ordinary vector, whose bytes are
    // always readable.
    app.SaveBitmapFile(Rgb24(128, 128, bytes), static_cast<const BYTE*>(unreadable), bytes);
    EXPECT_TRUE(VirtualFree(unreadable, 0, MEM_RELEASE));

    EXPECT_EQ(FilesIn(Folder()), std::vector<std::string>{});
    EXPECT_EQ(notice.Shown().size(), 0u);
    // The file is gone, but its number stays used.
    EXPECT_EQ(app.m_nCaptureCount, 1);
    const std::vector<std::string> messages = debug.Messages();
    ASSERT_EQ(messages.size(), 1u);
    // Only the start is compared, leaving the error number open.
    EXPECT_EQ(messages[0].rfind("ERROR: WriteFile() failed (Error ", 0), 0u) << messages[0];
}

TEST_F(ScreenShotTest, AScreenshotDuringTheNoticeTakesTheNextNumber) {
    Serve(Rgb24(4, 2, 24), Pattern(24));
    // The outer screenshot still holds picture1.bmp open when the inner one runs and takes number
    // 2. The check serves one showing only, so the inner notice doesn't start a third.
    notice.WhileNextIsOpen([&] { app.OnScreenShot(); });
    app.OnScreenShot();
    EXPECT_EQ(FilesIn(Folder()), (std::vector<std::string>{"picture1.bmp", "picture2.bmp"}));
    EXPECT_EQ(ReadWholeFile(Picture(1)), ReadWholeFile(Picture(2)));
    EXPECT_EQ(notice.Shown().size(), 2u);
}

}  // namespace
