// The capture browser. The dialog keeps the bitmap it loaded when it opened for as long as it
// is open (in DWLP_USER), and draws it whenever it is painted, so the picture comes back
// after another window has covered it; each opening loads the file afresh.
#include "capture/CaptureDialog.h"

#include <memory>
#include <new>

#include "app/Auxiliary.h"
#include "app/PlayerApp.h"
#include "capture/BitmapFileCheck.h"
#include "capture/Win32Handles.h"
#include "res/resource.h"

namespace {

// A relative name: looked up in the process's current folder, which the open dialogs move
// to the folder of the file last chosen, whatever its name.
const wchar_t kPictureFile[] = L"picture1.bmp";
const char kPictureName[] = "picture1.bmp";  // as the diagnostics name it

// The picture's part that the browser shows, in client pixels, and its place in the picture.
constexpr int kPictureX = 50;
constexpr int kPictureY = 50;
constexpr int kPictureWidth = 440;
constexpr int kPictureHeight = 400;

// The whole file, or nothing when it cannot be opened (absent, or held without sharing by a
// screenshot whose notice is showing: no diagnostic), read or held in memory.
std::unique_ptr<unsigned char[]> ReadPictureFile(size_t& size) {
    const FileHandle file(CreateFileW(kPictureFile, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid())
        return nullptr;
    LARGE_INTEGER fileSize;
    if (!GetFileSizeEx(file.Get(), &fileSize)) {
        DebugMsg("ERROR: GetFileSizeEx() failed (Error %ld)\n", GetLastError());
        return nullptr;
    }
    if (fileSize.QuadPart < 0 || static_cast<uint64_t>(fileSize.QuadPart) > kMaxBitmapFileBytes) {
        DebugMsg("LoadBitmapFile: %s is larger than %lu MiB; not read\n", kPictureName,
                 static_cast<unsigned long>(kMaxBitmapFileBytes >> 20));
        return nullptr;
    }
    size = static_cast<size_t>(fileSize.QuadPart);
    std::unique_ptr<unsigned char[]> data(new (std::nothrow) unsigned char[size ? size : 1]);
    if (!data) {
        DebugMsg("LoadBitmapFile: no memory for the %lu bytes of %s\n",
                 static_cast<unsigned long>(size), kPictureName);
        return nullptr;
    }
    DWORD read = 0;
    if (!ReadFile(file.Get(), data.get(), static_cast<DWORD>(size), &read, nullptr)) {
        DebugMsg("ERROR: ReadFile() failed (Error %ld)\n", GetLastError());
        return nullptr;
    }
    // A file that shrank since its size was read: only what was read counts.
    size = read;
    return data;
}

HBITMAP PictureOf(HWND hDlg) {
    return reinterpret_cast<HBITMAP>(GetWindowLongPtrW(hDlg, DWLP_USER));
}

void DrawPicture(HWND hDlg, HDC hDC) {
    DrawBitmap(hDC, kPictureX, kPictureY, kPictureWidth, kPictureHeight, PictureOf(hDlg));
}

void OnInitDialog(HWND hDlg) {
    const WindowDc dc(hDlg);
    if (!dc.Get())
        return;
    BitmapHandle picture(LoadBitmapFile(dc.Get()));
    if (!picture.Valid())
        return;
    SetLastError(ERROR_SUCCESS);
    if (!SetWindowLongPtrW(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(picture.Get())) &&
        GetLastError() != ERROR_SUCCESS) {
        DebugMsg("ERROR: SetWindowLongPtr() failed (Error %ld)\n", GetLastError());
        return;
    }
    picture.Release();  // the dialog owns it now
    DrawPicture(hDlg, dc.Get());
}

void OnPaint(HWND hDlg) {
    PAINTSTRUCT ps;
    if (!BeginPaint(hDlg, &ps)) {
        DebugMsg("ERROR: BeginPaint() failed (Error %ld)\n", GetLastError());
        return;
    }
    DrawPicture(hDlg, ps.hdc);
    EndPaint(hDlg, &ps);
}

void OnDestroy(HWND hDlg) {
    BitmapHandle picture(PictureOf(hDlg));
    SetWindowLongPtrW(hDlg, DWLP_USER, 0);
}

}  // namespace

HBITMAP LoadBitmapFile(HDC hDC) {
    size_t size = 0;
    const std::unique_ptr<unsigned char[]> data = ReadPictureFile(size);
    if (!data)
        return nullptr;
    BitmapFileLayout layout{};
    const BitmapFileProblem problem = CheckBitmapFile(data.get(), size, layout);
    if (problem != BitmapFileProblem::None) {
        DebugMsg("LoadBitmapFile: %s is not a usable bitmap: %s\n", kPictureName,
                 DescribeBitmapFileProblem(problem));
        return nullptr;
    }
    const auto* info = reinterpret_cast<const BITMAPINFO*>(data.get() + layout.infoOffset);
    const HBITMAP hBitmap = CreateDIBitmap(hDC, &info->bmiHeader, CBM_INIT,
                                           data.get() + layout.pixelOffset, info, DIB_RGB_COLORS);
    if (!hBitmap)
        DebugMsg("ERROR: CreateDIBitmap() failed (Error %ld)\n", GetLastError());
    return hBitmap;
}

void DrawBitmap(HDC hDC, int x, int y, int nWidth, int nHeight, HBITMAP hBitmap) {
    if (!hBitmap)
        return;
    const MemoryDc memory(CreateCompatibleDC(hDC));
    if (!memory.Valid()) {
        DebugMsg("ERROR: CreateCompatibleDC() failed (Error %ld)\n", GetLastError());
        return;
    }
    const HGDIOBJ hOld = SelectObject(memory.Get(), hBitmap);
    if (!hOld || hOld == HGDI_ERROR) {
        DebugMsg("ERROR: SelectObject() failed (Error %ld)\n", GetLastError());
        return;
    }
    if (!BitBlt(hDC, x, y, nWidth, nHeight, memory.Get(), x, y, SRCCOPY))
        DebugMsg("ERROR: BitBlt() failed (Error %ld)\n", GetLastError());
    // The bitmap must leave the memory surface before either is deleted.
    SelectObject(memory.Get(), hOld);
}

INT_PTR CALLBACK CaptureDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM) {
    switch (uMsg) {
    case WM_INITDIALOG:
        OnInitDialog(hDlg);
        return TRUE;  // the dialog manager sets the initial focus
    case WM_PAINT:
        OnPaint(hDlg);
        return TRUE;
    case WM_COMMAND:
        // The exit button, Escape and the close box; "previous" and "next" do nothing.
        if (LOWORD(wParam) != IDCANCEL)
            return FALSE;
        if (!EndDialog(hDlg, IDCANCEL))
            DebugMsg("ERROR: EndDialog() failed (Error %ld)\n", GetLastError());
        return TRUE;
    case WM_DESTROY:
        OnDestroy(hDlg);
        return FALSE;
    default:
        return FALSE;
    }
}

void CPlayerApp::OnCaptureOpen() {
    // Wide, so that the buttons' Korean texts are kept on any system code page.
    if (DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_CAPTURE), m_hWnd,
                        CaptureDlgProc, 0) == -1)
        DebugMsg("ERROR: DialogBoxParam() failed (Error %ld)\n", GetLastError());
}
