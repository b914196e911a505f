// A still picture decoded through the Windows Imaging Component: the first frame of a BMP,
// JPEG, PNG, GIF or TIFF file as a 24-bit bottom-up frame (stillsource/PictureRows.h).
// Decoding runs on the caller's thread, which must have COM initialised.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

struct StillPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::unique_ptr<uint8_t[]> pixels;  // FrameStride(width, 24) * height bytes

    bool IsEmpty() const { return !pixels; }
};

// S_OK with *pPicture filled. Otherwise the failure, with *pPicture untouched: the Imaging
// Component's (no decoder for the bytes, a truncated or corrupt file), WINCODEC_ERR_
// COMPONENTNOTFOUND for a format other than those five, WINCODEC_ERR_IMAGESIZEOUTOFRANGE for
// a size outside PictureSizeAllowed, checked before any pixel is decoded into memory.
HRESULT DecodeStillPicture(const wchar_t* pszFileName, StillPicture* pPicture);
