// Screenshots: the Sample Grabber's current frame and its connected format become the next
// free picture<n>.bmp in the pictures folder. Runs on the UI thread; the grabber copies its
// frame out under its own lock. The notice box runs a message loop of its own, so a further
// screenshot can be taken while one is showing; it takes the next number.
#include <qedit.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "app/Auxiliary.h"
#include "app/PlayerApp.h"
#include "app/Settings.h"
#include "capture/ScreenShot.h"
#include "capture/ScreenshotFile.h"
#include "capture/Win32Handles.h"
#include "filter/VideoInfoBlock.h"
#include "kit/MediaType.h"

using Microsoft::WRL::ComPtr;

namespace {

NoticeBoxFn g_noticeBox = &MessageBoxW;

// The grabber's format block is a VIDEOINFOHEADER, whose bmiHeader follows rcSource,
// rcTarget, dwBitRate, dwBitErrorRate and AvgTimePerFrame.
static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) == kVideoInfoBitmapOffset,
              "VIDEOINFOHEADER layout");
static_assert(sizeof(VIDEOINFOHEADER) == kVideoInfoHeaderBytes, "VIDEOINFOHEADER layout");
static_assert(sizeof(BITMAPINFOHEADER) == kBitmapInfoHeaderSize, "BITMAPINFOHEADER layout");

// The info header of the grabber's connected type into bih; false when there is no type or
// its format block is not a whole VIDEOINFOHEADER.
bool ConnectedInfoHeader(ISampleGrabber* pSampleGrabber, BITMAPINFOHEADER& bih) {
    AM_MEDIA_TYPE mt{};
    if (FAILED(pSampleGrabber->GetConnectedMediaType(&mt)))
        return false;
    const unsigned char* info = IsEqualGUID(mt.formattype, FORMAT_VideoInfo)
                                    ? VideoInfoBitmapHeader(mt.pbFormat, mt.cbFormat)
                                    : nullptr;
    if (info)
        std::memcpy(&bih, info, sizeof bih);
    FreeMediaType(mt);
    return info != nullptr;
}

// One WriteFile of all bytes; a short write counts as a failure.
bool WriteAll(HANDLE hFile, const void* pData, DWORD cbData) {
    DWORD written = 0;
    if (WriteFile(hFile, pData, cbData, &written, nullptr) && written == cbData)
        return true;
    DebugMsg("ERROR: WriteFile() failed (Error %ld)\n", GetLastError());
    return false;
}

// Creates the next picture file that does not exist yet, numbering on from nCaptureCount;
// names taken by earlier runs are skipped, never written over. Every name tried uses up its
// number. Invalid when the folder cannot take a new file (no diagnostic: a missing folder is
// an ordinary state), or when the path does not fit.
FileHandle CreateNextPictureFile(const wchar_t* pszFolder, int& nCaptureCount,
                                 wchar_t (&szPath)[MAX_PATH]) {
    while (nCaptureCount < INT_MAX) {
        ++nCaptureCount;
        if (!FormPicturePath(szPath, ARRAYSIZE(szPath), pszFolder, nCaptureCount)) {
            DebugMsg("SaveBitmapFile: the path of picture%d.bmp in %s is too long\n", nCaptureCount,
                     Utf8(pszFolder).c_str());
            return FileHandle();
        }
        // No sharing while it is open: the notice is shown before it is closed.
        FileHandle file(CreateFileW(szPath, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.Valid() || GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    DebugMsg("SaveBitmapFile: no picture number left\n");
    return FileHandle();
}

void ShowNotice() {
    if (!g_noticeBox(nullptr, L"My Document에 My picture 폴더에 캡쳐되었습니다.", L"알림", MB_OK))
        DebugMsg("ERROR: MessageBoxW() failed (Error %ld)\n", GetLastError());
}

}  // namespace

NoticeBoxFn SetNoticeBoxFn(NoticeBoxFn fn) {
    const NoticeBoxFn previous = g_noticeBox;
    g_noticeBox = fn ? fn : &MessageBoxW;
    return previous;
}

void CPlayerApp::OnScreenShot() {
    // Nothing to take is an ordinary state (no media, URL playback, no frame yet): silent.
    if (!m_pSG)
        return;
    ComPtr<ISampleGrabber> pSampleGrabber;
    if (FAILED(m_pSG->QueryInterface(IID_ISampleGrabber,
                                     reinterpret_cast<void**>(pSampleGrabber.GetAddressOf()))) ||
        !pSampleGrabber)
        return;
    long cbBuffer = 0;
    if (FAILED(pSampleGrabber->GetCurrentBuffer(&cbBuffer, nullptr)) || cbBuffer <= 0)
        return;
    const std::unique_ptr<BYTE[]> pBuffer(new (std::nothrow) BYTE[static_cast<size_t>(cbBuffer)]);
    if (!pBuffer)
        return;
    long cbCopied = cbBuffer;
    if (FAILED(pSampleGrabber->GetCurrentBuffer(&cbCopied, reinterpret_cast<long*>(pBuffer.get()))))
        return;
    BITMAPINFOHEADER bih;
    if (!ConnectedInfoHeader(pSampleGrabber.Get(), bih))
        return;
    // The grabber reports what it copied; never trust more than was allocated.
    const size_t cbFrame = static_cast<size_t>(cbCopied < 0 ? 0 : std::min(cbCopied, cbBuffer));
    SaveBitmapFile(bih, pBuffer.get(), cbFrame);
}

void CPlayerApp::SaveBitmapFile(const BITMAPINFOHEADER& bih, const BYTE* pPixels, size_t cbPixels) {
    const auto* info = reinterpret_cast<const unsigned char*>(&bih);
    const uint32_t cbWrite = ScreenshotPixelBytes(info, cbPixels);
    unsigned char headers[kBitmapHeadersSize];
    BuildScreenshotHeaders(info, cbWrite, headers);

    wchar_t szPath[MAX_PATH];
    FileHandle file = CreateNextPictureFile(GetPictureFolder(), m_nCaptureCount, szPath);
    if (!file.Valid())
        return;
    const bool written =
        WriteAll(file.Get(), headers, kBitmapFileHeaderSize) &&
        WriteAll(file.Get(), headers + kBitmapFileHeaderSize, kBitmapInfoHeaderSize) &&
        (cbWrite == 0 || WriteAll(file.Get(), pPixels, cbWrite));
    if (written)
        ShowNotice();
    file.Reset();
    // A file cut short by a failed write would still state its full size: take it away.
    if (!written && !DeleteFileW(szPath))
        DebugMsg("ERROR: DeleteFile() failed (Error %ld)\n", GetLastError());
}
