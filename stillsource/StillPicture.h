// A picture decoded through the Windows Imaging Component from a BMP, JPEG, PNG, GIF or TIFF
// file, as it is to be shown: turned upright as its orientation tag says (Exif in a JPEG, the
// TIFF tag), transparent pixels over the checkerboard (stillsource/PictureOrientation.h), and
// for a GIF the frames composed on its logical screen (stillsource/AnimatedPicture.h). The
// shown picture is kept as a 24-bit bottom-up frame (stillsource/PictureRows.h), decoded
// straight into the memory the output pin hands downstream. Decoding runs on the caller's
// thread, which must have COM initialised.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "stillsource/AnimatedPicture.h"

struct StillPicture {
    uint32_t width = 0;  // as shown
    uint32_t height = 0;
    // FrameStride(width, 24) * height bytes; for an animation, its first frame. Shared with
    // the output pin's allocator, which may outlive the filter.
    std::shared_ptr<uint8_t[]> pixels;
    // The frames of an animated GIF (more than one frame); null for a still picture.
    std::unique_ptr<AnimatedPicture> animation;

    bool IsEmpty() const { return !pixels; }
};

// S_OK with *pPicture filled. Otherwise the failure, with *pPicture untouched: the Imaging
// Component's (no decoder for the bytes, a truncated or corrupt file), WINCODEC_ERR_
// COMPONENTNOTFOUND for a format other than those five, WINCODEC_ERR_IMAGESIZEOUTOFRANGE for
// a size outside PictureSizeAllowed, checked before any pixel is decoded into memory.
HRESULT DecodeStillPicture(const wchar_t* pszFileName, StillPicture* pPicture);
