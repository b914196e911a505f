#include "capture/ScreenshotFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>

uint32_t ScreenshotPixelBytes(const unsigned char* info, size_t bufferBytes) {
    const BitmapInfo bi = ReadBitmapInfo(info);
    uint64_t bytes = bi.sizeImage;
    // Legal for uncompressed RGB, where it means "work it out from the dimensions".
    if (bytes == 0 && bi.compression == kBitmapRgb)
        bytes = UncompressedPixelBytes(bi);
    constexpr uint64_t kMostCounted = UINT32_MAX - kBitmapHeadersSize;
    return static_cast<uint32_t>(std::min({bytes, uint64_t{bufferBytes}, kMostCounted}));
}

void BuildScreenshotHeaders(const unsigned char* info, uint32_t pixelBytes,
                            unsigned char (&headers)[kBitmapHeadersSize]) {
    std::memset(headers, 0, kBitmapFileHeaderSize);
    headers[0] = 'B';
    headers[1] = 'M';
    WriteLE32(headers + 2, static_cast<uint32_t>(kBitmapHeadersSize + pixelBytes));
    WriteLE32(headers + 10, static_cast<uint32_t>(kBitmapHeadersSize));
    std::memcpy(headers + kBitmapFileHeaderSize, info, kBitmapInfoHeaderSize);
    WriteLE32(headers + kBitmapFileHeaderSize + 20, pixelBytes);
}

bool FormPicturePath(wchar_t* path, size_t size, const wchar_t* folder, int number) {
    if (size == 0)
        return false;
    path[0] = L'\0';
    // Any int fits; the lengths are checked here rather than through the formatter's result,
    // which the Windows runtimes do not all report alike for a cut text.
    char name[32];
    std::snprintf(name, sizeof name, "picture%d.bmp", number);
    const size_t folderLength = std::wcslen(folder);
    const size_t nameLength = std::strlen(name);
    if (folderLength >= size || nameLength >= size - folderLength)
        return false;
    std::wmemcpy(path, folder, folderLength);
    // The name is ASCII: each byte is its character.
    std::copy(name, name + nameLength + 1, path + folderLength);
    return true;
}
