#include "stillsource/StillPicture.h"

#include <wincodec.h>
#include <wrl/client.h>

#include <cstring>
#include <new>
#include <utility>

#include "stillsource/PictureRows.h"

using Microsoft::WRL::ComPtr;

namespace {

// The formats the source is for. The Imaging Component may hold decoders for others (icons,
// camera formats) whose first frame is not what the file is.
bool IsServedContainer(const GUID& container) {
    return container == GUID_ContainerFormatBmp || container == GUID_ContainerFormatJpeg ||
           container == GUID_ContainerFormatPng || container == GUID_ContainerFormatGif ||
           container == GUID_ContainerFormatTiff;
}

HRESULT OpenFirstFrame(const wchar_t* pszFileName, ComPtr<IWICImagingFactory>& factory,
                       ComPtr<IWICBitmapFrameDecode>& frame) {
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
    return decoder->GetFrame(0, &frame);
}

constexpr UINT kBandBytes = 1 << 20;

// Decodes the frame through a converter to pixelFormat (24bppBGR or 32bppBGRA, bytesPerPixel
// 3 or 4) into the picture's 24-bit bottom-up rows. A band of rows at a time: the frame's
// pixels come top-down, and a band stays in the cache while its rows are put in place.
HRESULT CopyFrameRows(IWICImagingFactory* factory, IWICBitmapSource* frame,
                      REFWICPixelFormatGUID pixelFormat, UINT bytesPerPixel, UINT width,
                      UINT height, uint8_t* picture) {
    ComPtr<IWICFormatConverter> converter;
    HRESULT hr = factory->CreateFormatConverter(&converter);
    if (FAILED(hr))
        return hr;
    hr = converter->Initialize(frame, pixelFormat, WICBitmapDitherTypeNone, nullptr, 0.0,
                               WICBitmapPaletteTypeCustom);
    if (FAILED(hr))
        return hr;
    // Within the picture bounds these fit in 32 bits, as CopyPixels takes them.
    const UINT bandStride = width * bytesPerPixel;
    const UINT bandRows = kBandBytes / bandStride > 0 ? kBandBytes / bandStride : 1;
    std::unique_ptr<uint8_t[]> band(new (std::nothrow) uint8_t[size_t{bandStride} * bandRows]);
    if (!band)
        return E_OUTOFMEMORY;
    const size_t stride = FrameStride(width, 24);
    for (UINT top = 0; top < height; top += bandRows) {
        const UINT rows = height - top < bandRows ? height - top : bandRows;
        const WICRect rect = {0, static_cast<INT>(top), static_cast<INT>(width),
                              static_cast<INT>(rows)};
        hr = converter->CopyPixels(&rect, bandStride, bandStride * rows, band.get());
        if (FAILED(hr))
            return hr;
        for (UINT i = 0; i < rows; ++i) {
            const uint8_t* from = band.get() + size_t{i} * bandStride;
            uint8_t* to = picture + (height - 1 - (top + i)) * stride;
            if (bytesPerPixel == 4) {
                PackRowTo24(from, width, to);
            } else {
                std::memcpy(to, from, bandStride);
                std::memset(to + bandStride, 0, stride - bandStride);
            }
        }
    }
    return S_OK;
}

}  // namespace

HRESULT DecodeStillPicture(const wchar_t* pszFileName, StillPicture* pPicture) {
    if (!pszFileName || !pPicture)
        return E_POINTER;
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICBitmapFrameDecode> frame;
    HRESULT hr = OpenFirstFrame(pszFileName, factory, frame);
    if (FAILED(hr))
        return hr;
    UINT width = 0;
    UINT height = 0;
    hr = frame->GetSize(&width, &height);
    if (FAILED(hr))
        return hr;
    if (!PictureSizeAllowed(width, height))
        return WINCODEC_ERR_IMAGESIZEOUTOFRANGE;
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[FrameStride(width, 24) * height]);
    if (!pixels)
        return E_OUTOFMEMORY;
    // Straight to 24-bit where the component converts to it (a JPEG decodes to it), else
    // through 32-bit pixels (Wine's palette conversions go to those only).
    hr = CopyFrameRows(factory.Get(), frame.Get(), GUID_WICPixelFormat24bppBGR, 3, width, height,
                       pixels.get());
    if (hr == WINCODEC_ERR_UNSUPPORTEDOPERATION || hr == WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT ||
        hr == WINCODEC_ERR_COMPONENTNOTFOUND)
        hr = CopyFrameRows(factory.Get(), frame.Get(), GUID_WICPixelFormat32bppBGRA, 4, width,
                           height, pixels.get());
    if (FAILED(hr))
        return hr;
    pPicture->width = width;
    pPicture->height = height;
    pPicture->pixels = std::move(pixels);
    return S_OK;
}
