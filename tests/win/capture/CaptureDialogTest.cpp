// The capture browser: its loader over good and malformed picture1.bmp files in a current
// folder of the test's own (whose name no ANSI code page holds), its drawing, and the real
// dialog from the player's resources.
#include "capture/CaptureDialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/PlayerApp.h"
#include "res/resource.h"
#include "tests/unit/capture/BitmapFileBuilder.h"
#include "tests/win/capture/TestFiles.h"
#include "tests/win/support/DebugCapture.h"
#include "tests/win/support/Utf8.h"

namespace {

// The picture the tests show: a white border 50 pixels wide at the top and left (so a copy
// from the picture's origin instead of (50, 50) shows white where colour belongs), then four
// quadrants of red, green, blue and yellow around (160, 120).
constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF,
                   kYellow = 0xFFFF00;
uint32_t Known(int x, int y) {
    if (x < 50 || y < 50)
        return kWhite;
    if (y < 120)
        return x < 160 ? kRed : kGreen;
    return x < 160 ? kBlue : kYellow;
}

COLORREF AsColorRef(uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// Client points inside the picture's shown part, one per quadrant.
const POINT kSamples[] = {{60, 60}, {300, 60}, {60, 230}, {300, 230}};

// A current folder of the test's own for as long as it lives, emptied before and after.
class CurrentFolderScope {
public:
    CurrentFolderScope()
        : m_previous(CurrentFolder()),
          m_folder(m_previous + u8"browser 폴더 папка 文件夹 🎞\\") {
        MakeEmptyFolder(m_folder);
        EXPECT_TRUE(SetCurrentDirectoryW(WideOf(m_folder).c_str()));
    }
    ~CurrentFolderScope() {
        EXPECT_TRUE(SetCurrentDirectoryW(WideOf(m_previous).c_str()));
        RemoveFolder(m_folder);
    }
    std::string Picture() const { return m_folder + "picture1.bmp"; }

private:
    std::string m_previous;
    std::string m_folder;
};

class CaptureBrowserTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(m_screen, nullptr); }
    void TearDown() override { EXPECT_EQ(ReleaseDC(nullptr, m_screen), 1); }

    void PutPicture(const std::vector<unsigned char>& bytes) {
        WriteWholeFile(folder.Picture(), bytes);
    }
    HDC Screen() const { return m_screen; }

    CurrentFolderScope folder;
    DebugCapture debug;

private:
    HDC m_screen = GetDC(nullptr);
};

// The bitmap's pixel (x, y), read back through a memory surface.
COLORREF PixelOf(HBITMAP hBitmap, int x, int y) {
    HDC memory = CreateCompatibleDC(nullptr);
    const HGDIOBJ old = SelectObject(memory, hBitmap);
    const COLORREF colour = GetPixel(memory, x, y);
    SelectObject(memory, old);
    DeleteDC(memory);
    return colour;
}

TEST_F(CaptureBrowserTest, LoadsThePictureWhicheverWayItsRowsRun) {
    struct Case {
        const char* what;
        int height;
        uint16_t bitCount;
    };
    for (const Case& c :
         {Case{"24 bits, bottom-up", 240, 24}, Case{"32 bits, top-down", -240, 32}}) {
        SCOPED_TRACE(c.what);
        PutPicture(BitmapFileBuilder(320, c.height, c.bitCount).Paint(Known).Bytes());
        const HBITMAP hBitmap = LoadBitmapFile(Screen());
        ASSERT_NE(hBitmap, nullptr);
        BITMAP info{};
        ASSERT_EQ(GetObjectW(hBitmap, sizeof info, &info), int{sizeof info});
        EXPECT_EQ(info.bmWidth, 320);
        EXPECT_EQ(info.bmHeight, 240);
        for (const POINT& p : {POINT{0, 0}, POINT{319, 239}, POINT{60, 60}, POINT{300, 60},
                               POINT{60, 230}, POINT{300, 230}})
            EXPECT_EQ(PixelOf(hBitmap, p.x, p.y), AsColorRef(Known(p.x, p.y))) << p.x << "," << p.y;
        EXPECT_TRUE(DeleteObject(hBitmap));
    }
    EXPECT_EQ(debug.Messages(), std::vector<std::string>{});
}

TEST_F(CaptureBrowserTest, MalformedFilesGiveNoBitmapAndSaySo) {
    const BitmapFileBuilder good(320, 240, 24);
    std::vector<unsigned char> truncated = good.Bytes();
    truncated.resize(truncated.size() / 2);
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"empty", {}},
        {"one byte", {'B'}},
        {"truncated", truncated},
        {"bfOffBits past the end", good.With(10, 0xFFFFFF00)},
        {"huge width", good.With(18, 0x10000000)},
        {"negative width", good.With(18, static_cast<uint32_t>(-320))},
        {"most negative height", good.With(22, 0x80000000)},
        {"info header past the end", good.With(14, 0x01000000)},
        {"palette past the end", good.With(46, 0x00100000)},
        {"run-length coded", BitmapFileBuilder(16, 16, 8).Field(30, 1).Bytes()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PutPicture(c.bytes);
        debug.Clear();
        EXPECT_EQ(LoadBitmapFile(Screen()), nullptr);
        const std::vector<std::string> messages = debug.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].rfind("LoadBitmapFile: picture1.bmp is not a usable bitmap: ", 0), 0u)
            << messages[0];
    }
}

TEST_F(CaptureBrowserTest, AFileTooLargeForAScreenshotIsNotRead) {
    const HANDLE file = CreateFileW(WideOf(folder.Picture()).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER end;
    end.QuadPart = (LONGLONG{256} << 20) + 1;
    EXPECT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN));
    EXPECT_TRUE(SetEndOfFile(file));  // sparse: nothing is written
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(LoadBitmapFile(Screen()), nullptr);
    EXPECT_EQ(debug.Messages(),
              std::vector<std::string>{
                  "LoadBitmapFile: picture1.bmp is larger than 256 MiB; not read\n"});
}

TEST_F(CaptureBrowserTest, NoFileOrAFileHeldOpenGivesNoBitmapSilently) {
    EXPECT_EQ(LoadBitmapFile(Screen()), nullptr);
    PutPicture(BitmapFileBuilder(320, 240, 24).Bytes());
    // As while a screenshot's notice shows: open for writing, no sharing.
    const HANDLE held = CreateFileW(WideOf(folder.Picture()).c_str(), GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(LoadBitmapFile(Screen()), nullptr);
    EXPECT_TRUE(CloseHandle(held));
    EXPECT_EQ(debug.Messages(), std::vector<std::string>{});
}

TEST_F(CaptureBrowserTest, DrawsTheSameRectangleOfTheBitmap) {
    const int width = 600, height = 500;
    const HBITMAP source = CreateCompatibleBitmap(Screen(), width, height);
    const HBITMAP target = CreateCompatibleBitmap(Screen(), width, height);
    ASSERT_TRUE(source && target);
    HDC sourceDc = CreateCompatibleDC(Screen()), targetDc = CreateCompatibleDC(Screen());
    const HGDIOBJ oldSource = SelectObject(sourceDc, source);
    const HGDIOBJ oldTarget = SelectObject(targetDc, target);
    for (int y = 0; y < height; y += 10)
        for (int x = 0; x < width; x += 10)
            SetPixel(sourceDc, x, y, RGB(x % 256, y % 256, (x + y) % 256));
    PatBlt(targetDc, 0, 0, width, height, BLACKNESS);
    SelectObject(sourceDc, oldSource);  // a bitmap is selected into one surface at a time

    DrawBitmap(targetDc, 50, 50, 440, 400, source);
    DrawBitmap(targetDc, 0, 0, 10, 10, nullptr);  // nothing to draw: nothing happens

    SelectObject(sourceDc, source);
    for (const POINT& p : {POINT{50, 50}, POINT{60, 60}, POINT{480, 440}, POINT{250, 300}})
        EXPECT_EQ(GetPixel(targetDc, p.x, p.y), GetPixel(sourceDc, p.x, p.y)) << p.x << "," << p.y;
    for (const POINT& p : {POINT{40, 60}, POINT{60, 40}, POINT{490, 440}, POINT{480, 450}})
        EXPECT_EQ(GetPixel(targetDc, p.x, p.y), RGB(0, 0, 0)) << p.x << "," << p.y;
    SelectObject(sourceDc, oldSource);
    SelectObject(targetDc, oldTarget);
    EXPECT_TRUE(DeleteDC(sourceDc) && DeleteDC(targetDc));
    EXPECT_TRUE(DeleteObject(source) && DeleteObject(target));
    EXPECT_EQ(debug.Messages(), std::vector<std::string>{});
}

// Runs the browser modally on this thread while visit, on another thread, looks at the
// dialog and must end it.
void VisitBrowser(CPlayerApp& app, const std::function<void(HWND hDlg)>& visit) {
    std::thread visitor([&] {
        HWND hDlg = nullptr;
        for (int i = 0; i < 500 && !hDlg; ++i) {
            hDlg = FindWindowW(L"#32770", L"Capture");
            if (!hDlg || !IsWindowVisible(hDlg)) {
                hDlg = nullptr;
                Sleep(10);
            }
        }
        if (!hDlg) {
            ADD_FAILURE() << "the capture browser did not show";
            return;
        }
        visit(hDlg);
    });
    app.OnCaptureOpen();
    visitor.join();
}

std::wstring TextOf(HWND hWnd) {
    wchar_t text[64] = {};
    GetWindowTextW(hWnd, text, 64);
    return text;
}

// The client pixel of the dialog as it is on its surface now.
COLORREF ClientPixel(HWND hDlg, POINT p) {
    HDC hDC = GetDC(hDlg);
    const COLORREF colour = GetPixel(hDC, p.x, p.y);
    ReleaseDC(hDlg, hDC);
    return colour;
}

// Waits (bounded) until every sample shows its picture colour, or none does.
bool ShowsPicture(HWND hDlg, bool shown) {
    for (int i = 0; i < 300; ++i) {
        bool all = true;
        for (const POINT& p : kSamples)
            all = all && ((ClientPixel(hDlg, p) == AsColorRef(Known(p.x, p.y))) == shown);
        if (all)
            return true;
        Sleep(10);
    }
    return false;
}

TEST_F(CaptureBrowserTest, ShowsThePictureFromFiftyFiftyAndDrawsItAgainWhenRepainted) {
    PutPicture(BitmapFileBuilder(320, 240, 24).Paint(Known).Bytes());
    CPlayerApp app;
    VisitBrowser(app, [](HWND hDlg) {
        EXPECT_EQ(TextOf(GetDlgItem(hDlg, IDCANCEL)), L"나가기");
        EXPECT_EQ(TextOf(GetDlgItem(hDlg, IDC_CAPTURE_PREV)), L"이전");
        EXPECT_EQ(TextOf(GetDlgItem(hDlg, IDC_CAPTURE_NEXT)), L"다음");
        EXPECT_TRUE(ShowsPicture(hDlg, true));
        // Above and left of (50, 50) the picture is not shown.
        EXPECT_NE(ClientPixel(hDlg, {45, 45}), AsColorRef(kWhite));
        // Repainted from scratch, background erased: the picture comes back.
        EXPECT_TRUE(RedrawWindow(hDlg, nullptr, nullptr,
                                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW));
        EXPECT_TRUE(ShowsPicture(hDlg, true));
        // "Previous" and "next" leave the dialog as it is.
        SendMessageW(GetDlgItem(hDlg, IDC_CAPTURE_PREV), BM_CLICK, 0, 0);
        SendMessageW(GetDlgItem(hDlg, IDC_CAPTURE_NEXT), BM_CLICK, 0, 0);
        EXPECT_TRUE(IsWindow(hDlg) && IsWindowVisible(hDlg));
        EXPECT_TRUE(ShowsPicture(hDlg, true));
        SendMessageW(GetDlgItem(hDlg, IDCANCEL), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(FindWindowW(L"#32770", L"Capture"), nullptr);
    EXPECT_EQ(debug.Messages(), std::vector<std::string>{});
}

TEST_F(CaptureBrowserTest, OpensEmptyWithoutAPictureAndEndsEveryWay) {
    CPlayerApp app;
    const struct {
        const char* what;
        std::function<void(HWND)> end;
    } ways[] = {
        {"exit button",
         [](HWND hDlg) { SendMessageW(GetDlgItem(hDlg, IDCANCEL), BM_CLICK, 0, 0); }},
        {"Escape",
         [](HWND hDlg) {
             PostMessageW(GetDlgItem(hDlg, IDCANCEL), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
         }},
        {"close box", [](HWND hDlg) { PostMessageW(hDlg, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        VisitBrowser(app, [&](HWND hDlg) {
            EXPECT_TRUE(ShowsPicture(hDlg, false));
            way.end(hDlg);
        });
        EXPECT_EQ(FindWindowW(L"#32770", L"Capture"), nullptr);
    }
    EXPECT_EQ(debug.Messages(), std::vector<std::string>{});
}

}  // namespace
