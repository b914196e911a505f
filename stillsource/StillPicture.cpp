#include "stillsource/StillPicture.h"

#include <wincodec.h>
#include <wrl/client.h>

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
    ComPtr<IWICFormatConverter> converter;
    hr = factory->CreateFormatConverter(&converter);
    if (FAILED(hr))
        return hr;
    hr = converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                               nullptr, 0.0, WICBitmapPaletteTypeCustom);
    if (FAILED(hr))
        return hr;
    // Within the bounds above, these fit in 32 bits, as CopyPixels wants them.
    const UINT stride = width * kPictureBytesPerPixel;
    const UINT bytes = stride * height;
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[bytes]);
    if (!pixels)
        return E_OUTOFMEMORY;
    hr = converter->CopyPixels(nullptr, stride, bytes, pixels.get());
    if (FAILED(hr))
        return hr;
    pPicture->width = width;
    pPicture->height = height;
    pPicture->pixels = std::move(pixels);
    return S_OK;
}
