#include "stillsource/StillPicture.h"

#include <wincodec.h>
#include <wrl/client.h>

#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "stillsource/ExifOrientation.h"
#include "stillsource/GifAnimation.h"
#include "stillsource/PictureOrientation.h"
#include "stillsource/PictureRows.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr uint16_t kUpright = 1;

// The formats the source is for. The Imaging Component may hold decoders for others (icons,
// camera formats) whose first frame is not what the file is.
bool IsServedContainer(const GUID& container) {
    return container == GUID_ContainerFormatBmp || container == GUID_ContainerFormatJpeg ||
           container == GUID_ContainerFormatPng || container == GUID_ContainerFormatGif ||
           container == GUID_ContainerFormatTiff;
}

// A file handle closed when it goes.
struct FileHandle {
    HANDLE handle;
    explicit FileHandle(HANDLE h) : handle(h) {}
    ~FileHandle() {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
};

// A JPEG's Exif orientation, read from the file's first bytes: Wine's decoder offers no APP1
// metadata. Upright when the file has none or cannot be read again (the decoder has it open).
uint16_t JpegOrientation(const wchar_t* pszFileName) {
    const FileHandle file(CreateFileW(pszFileName, GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.handle == INVALID_HANDLE_VALUE)
        return kUpright;
    std::unique_ptr<uint8_t[]> head(new (std::nothrow) uint8_t[kExifSearchBytes]);
    DWORD read = 0;
    if (!head || !ReadFile(file.handle, head.get(), kExifSearchBytes, &read, nullptr))
        return kUpright;
    uint16_t orientation = kUpright;
    if (!ReadJpegOrientation(head.get(), read, &orientation))
        return kUpright;
    return orientation;
}

// A TIFF's orientation tag in its first IFD, as the Imaging Component reads it.
uint16_t TiffOrientation(IWICBitmapFrameDecode* pFrame) {
    ComPtr<IWICMetadataQueryReader> reader;
    if (FAILED(pFrame->GetMetadataQueryReader(&reader)))
        return kUpright;
    PROPVARIANT value;
    PropVariantInit(&value);
    uint16_t orientation = kUpright;
    if (SUCCEEDED(reader->GetMetadataByName(L"/ifd/{ushort=274}", &value)) && value.vt == VT_UI2 &&
        value.uiVal >= 1 && value.uiVal <= 8)
        orientation = value.uiVal;
    PropVariantClear(&value);
    return orientation;
}

std::shared_ptr<uint8_t[]> NewFrame(uint32_t width, uint32_t height) {
    const size_t bytes = FrameStride(width, 24) * height;
    uint8_t* memory = new (std::nothrow) uint8_t[bytes];
    if (!memory)
        return nullptr;
    return std::shared_ptr<uint8_t[]>(memory);
}

// Decodes the stored rows through a converter to pixelFormat (24bppBGR or 32bppBGRA,
// bytesPerPixel 3 or 4) into the shown frame. Upright 24-bit rows go straight into their
// places in the frame; others a band at a time through PlaceStoredRows, so that a band stays
// in the cache while its rows are turned or put over the background.
HRESULT DecodeRows(IWICImagingFactory* factory, IWICBitmapSource* frame,
                   REFWICPixelFormatGUID pixelFormat, UINT bytesPerPixel, UINT width, UINT height,
                   uint16_t orientation, uint8_t* shown) {
    ComPtr<IWICFormatConverter> converter;
    HRESULT hr = factory->CreateFormatConverter(&converter);
    if (FAILED(hr))
        return hr;
    hr = converter->Initialize(frame, pixelFormat, WICBitmapDitherTypeNone, nullptr, 0.0,
                               WICBitmapPaletteTypeCustom);
    if (FAILED(hr))
        return hr;
    uint32_t shownWidth = 0;
    uint32_t shownHeight = 0;
    ShownSize(orientation, width, height, &shownWidth, &shownHeight);
    const size_t frameBytes = FrameStride(shownWidth, 24) * shownHeight;
    // Within the picture bounds these fit in 32 bits, as CopyPixels takes them.
    const UINT rowBytes = width * bytesPerPixel;
    if (bytesPerPixel == 3 && orientation == kUpright) {
        const size_t stride = FrameStride(width, 24);
        for (UINT y = 0; y < height; ++y) {
            uint8_t* row = shown + (height - 1 - y) * stride;
            const WICRect rect = {0, static_cast<INT>(y), static_cast<INT>(width), 1};
            hr = converter->CopyPixels(&rect, rowBytes, rowBytes, row);
            if (FAILED(hr))
                return hr;
            std::memset(row + rowBytes, 0, stride - rowBytes);
        }
        return S_OK;
    }
    constexpr UINT kBandBytes = 1 << 20;
    const UINT bandRows = kBandBytes / rowBytes > 0 ? kBandBytes / rowBytes : 1;
    std::unique_ptr<uint8_t[]> band(new (std::nothrow) uint8_t[size_t{rowBytes} * bandRows]);
    if (!band)
        return E_OUTOFMEMORY;
    for (UINT top = 0; top < height; top += bandRows) {
        const UINT bandHeight = height - top < bandRows ? height - top : bandRows;
        const WICRect rect = {0, static_cast<INT>(top), static_cast<INT>(width),
                              static_cast<INT>(bandHeight)};
        hr = converter->CopyPixels(&rect, rowBytes, rowBytes * bandHeight, band.get());
        if (FAILED(hr))
            return hr;
        const size_t bandStride = rowBytes;
        if (!PlaceStoredRows(band.get(), bandStride, static_cast<int>(bytesPerPixel), width, height,
                             top, bandHeight, orientation, shown, frameBytes))
            return E_UNEXPECTED;
    }
    return S_OK;
}

HRESULT DecodeStill(const wchar_t* pszFileName, IWICImagingFactory* factory,
                    IWICBitmapDecoder* decoder, const GUID& container, StillPicture* pPicture) {
    ComPtr<IWICBitmapFrameDecode> frame;
    HRESULT hr = decoder->GetFrame(0, &frame);
    if (FAILED(hr))
        return hr;
    UINT width = 0;
    UINT height = 0;
    hr = frame->GetSize(&width, &height);
    if (FAILED(hr))
        return hr;
    if (!PictureSizeAllowed(width, height))
        return WINCODEC_ERR_IMAGESIZEOUTOFRANGE;
    const bool jpeg = container == GUID_ContainerFormatJpeg;
    const uint16_t orientation = jpeg ? JpegOrientation(pszFileName)
                                 : container == GUID_ContainerFormatTiff
                                     ? TiffOrientation(frame.Get())
                                     : kUpright;
    uint32_t shownWidth = 0;
    uint32_t shownHeight = 0;
    ShownSize(orientation, width, height, &shownWidth, &shownHeight);
    std::shared_ptr<uint8_t[]> pixels = NewFrame(shownWidth, shownHeight);
    if (!pixels)
        return E_OUTOFMEMORY;
    // A JPEG has no transparency, and decodes to 24-bit pixels at once; the others go through
    // 32-bit ones with their alpha (Wine's palette conversions go to those only).
    hr = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    if (jpeg)
        hr = DecodeRows(factory, frame.Get(), GUID_WICPixelFormat24bppBGR, 3, width, height,
                        orientation, pixels.get());
    if (hr == WINCODEC_ERR_UNSUPPORTEDOPERATION || hr == WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT ||
        hr == WINCODEC_ERR_COMPONENTNOTFOUND)
        hr = DecodeRows(factory, frame.Get(), GUID_WICPixelFormat32bppBGRA, 4, width, height,
                        orientation, pixels.get());
    if (FAILED(hr))
        return hr;
    pPicture->width = shownWidth;
    pPicture->height = shownHeight;
    pPicture->pixels = std::move(pixels);
    return S_OK;
}

// A GIF: its canvas at the first frame; the animation kept when there are more.
HRESULT DecodeGif(IWICImagingFactory* factory, IWICBitmapDecoder* decoder, StillPicture* pPicture) {
    std::unique_ptr<AnimatedPicture> animation;
    HRESULT hr = AnimatedPicture::Open(factory, decoder, &animation);
    if (FAILED(hr))
        return hr;
    hr = animation->ShowFrame(0);
    if (FAILED(hr))
        return hr;
    const GifCanvas& canvas = animation->Canvas();
    std::shared_ptr<uint8_t[]> pixels = NewFrame(canvas.Width(), canvas.Height());
    if (!pixels)
        return E_OUTOFMEMORY;
    if (!CanvasToFrame(canvas.Pixels(), canvas.Width(), canvas.Height(), pixels.get(),
                       FrameStride(canvas.Width(), 24) * canvas.Height(), 24, true))
        return E_UNEXPECTED;
    pPicture->width = canvas.Width();
    pPicture->height = canvas.Height();
    pPicture->pixels = std::move(pixels);
    if (animation->FrameCount() > 1)
        pPicture->animation = std::move(animation);
    return S_OK;
}

}  // namespace

HRESULT DecodeStillPicture(const wchar_t* pszFileName, StillPicture* pPicture) {
    if (!pszFileName || !pPicture)
        return E_POINTER;
    ComPtr<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_PPV_ARGS(&factory));
    if (FAILED(hr))
        return hr;
    ComPtr<IWICBitmapDecoder> decoder;
    hr = factory->CreateDecoderFromFilename(pszFileName, nullptr, GENERIC_READ,
                                            WICDecodeMetadataCacheOnDemand, &decoder);
    if (FAILED(hr))
        return hr;
    GUID container = GUID_NULL;
    hr = decoder->GetContainerFormat(&container);
    if (FAILED(hr))
        return hr;
    if (!IsServedContainer(container))
        return WINCODEC_ERR_COMPONENTNOTFOUND;
    StillPicture picture;
    hr = container == GUID_ContainerFormatGif
             ? DecodeGif(factory.Get(), decoder.Get(), &picture)
             : DecodeStill(pszFileName, factory.Get(), decoder.Get(), container, &picture);
    if (FAILED(hr))
        return hr;
    *pPicture = std::move(picture);
    return S_OK;
}
