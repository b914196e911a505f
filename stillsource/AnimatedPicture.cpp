/*
 * Opens a GIF once and draws any of its frames on request. Open walks all frames, keeping only
 * their place, disposal and delay, and sizes the canvas; no pixels are converted yet. ShowFrame
 * later has DrawFrame decode frames onto that canvas in order, because a GIF frame may cover only
 * part of the picture and builds on what earlier ones left. m_drawn counts the frames the canvas
 * holds, so the next frame costs one decode, while going back replays from frame 0.
 */
#include "stillsource/AnimatedPicture.h"

#include <new>
#include <utility>

#include "stillsource/PictureRows.h"

using Microsoft::WRL::ComPtr;

namespace {

// A PROPVARIANT cleared when it goes.
struct PropVariant {
    PROPVARIANT value{};
    PropVariant() { PropVariantInit(&value); }
    ~PropVariant() { PropVariantClear(&value); }
    // A copy would free the same memory a second time when cleared.
    PropVariant(const PropVariant&) = delete;
    PropVariant& operator=(const PropVariant&) = delete;
};

// A metadata item as an unsigned number; fallback when the item is missing or of another type.
UINT ReadNumber(IWICMetadataQueryReader* pReader, const wchar_t* path, UINT fallback) {
    PropVariant item;
    if (!pReader || FAILED(pReader->GetMetadataByName(path, &item.value)))
        return fallback;
    switch (item.value.vt) {
    case VT_UI1:
        return item.value.bVal;
    case VT_UI2:
        return item.value.uiVal;
    case VT_UI4:
        return item.value.ulVal;
    default:
        return fallback;
    }
}

// A byte-vector metadata item; false when missing or of another type.
bool ReadBytes(IWICMetadataQueryReader* pReader, const wchar_t* path, std::vector<uint8_t>* bytes) {
    PropVariant item;
    if (!pReader || FAILED(pReader->GetMetadataByName(path, &item.value)) ||
        item.value.vt != (VT_VECTOR | VT_UI1))
        return false;
    // Copied, because item frees its elements when this function returns.
    bytes->assign(item.value.caub.pElems, item.value.caub.pElems + item.value.caub.cElems);
    return true;
}

// The plays the loop extension asks for (stillsource/GifAnimation.h).
uint32_t ReadPlays(IWICMetadataQueryReader* pReader) {
    std::vector<uint8_t> application;
    std::vector<uint8_t> data;
    uint16_t count = 0;
    const bool found =
        ReadBytes(pReader, L"/appext/Application", &application) &&
        ReadBytes(pReader, L"/appext/Data", &data) &&
        ReadLoopCount(application.data(), application.size(), data.data(), data.size(), &count);
    // count alone can be 0 both without the extension and with a stored 0; found tells the two
    // apart.
    return PlaysFor(found, count);
}

}  // namespace

// The references taken here keep the decoder alive, since DrawFrame goes back to it for pixels
// long after Open has returned.
AnimatedPicture::AnimatedPicture(IWICImagingFactory* pFactory, IWICBitmapDecoder* pDecoder,
                                 std::vector<Frame> frames, AnimationTimeline timeline)
    : m_factory(pFactory), m_decoder(pDecoder), m_frames(std::move(frames)),
      m_timeline(std::move(timeline)) {}

HRESULT AnimatedPicture::Open(IWICImagingFactory* pFactory, IWICBitmapDecoder* pDecoder,
                              std::unique_ptr<AnimatedPicture>* ppPicture) {
    UINT count = 0;
    HRESULT hr = pDecoder->GetFrameCount(&count);
    if (FAILED(hr))
        return hr;
    if (count == 0)
        return WINCODEC_ERR_FRAMEMISSING;
    std::vector<Frame> frames;
    std::vector<int64_t> delays;
    uint32_t right = 0;
    uint32_t bottom = 0;
    for (UINT i = 0; i < count; ++i) {
        ComPtr<IWICBitmapFrameDecode> frame;
        hr = pDecoder->GetFrame(i, &frame);
        if (FAILED(hr))
            return hr;
        UINT width = 0;
        UINT height = 0;
        hr = frame->GetSize(&width, &height);
        if (FAILED(hr))
            return hr;
        // DrawFrame relies on this bound for its stride and byte count, which it narrows to 32
        // bits.
        if (!PictureSizeAllowed(width, height))
            return WINCODEC_ERR_IMAGESIZEOUTOFRANGE;
        // Without metadata a frame sits at the corner, for the shortest time, kept.
        ComPtr<IWICMetadataQueryReader> reader;
        // Not a failure of Open: with a null reader, ReadNumber returns its fallbacks.
        if (FAILED(frame->GetMetadataQueryReader(&reader)))
            reader.Reset();
        const Frame f = {{ReadNumber(reader.Get(), L"/imgdesc/Left", 0),
                          ReadNumber(reader.Get(), L"/imgdesc/Top", 0), width, height},
                         static_cast<uint8_t>(ReadNumber(reader.Get(), L"/grctlext/Disposal", 0))};
        delays.push_back(
            FrameDelay(static_cast<uint16_t>(ReadNumber(reader.Get(), L"/grctlext/Delay", 0))));
        frames.push_back(f);
        // Within 16 bits each, as the descriptor stores them.
        right = f.rect.left + width > right ? f.rect.left + width : right;
        bottom = f.rect.top + height > bottom ? f.rect.top + height : bottom;
    }
    ComPtr<IWICMetadataQueryReader> screen;
    if (FAILED(pDecoder->GetMetadataQueryReader(&screen)))
        screen.Reset();
    // A logical screen of no size (some writers leave it 0) is the frames' extent.
    UINT width = ReadNumber(screen.Get(), L"/logscrdesc/Width", 0);
    UINT height = ReadNumber(screen.Get(), L"/logscrdesc/Height", 0);
    // One zero replaces both sizes. Frames of 100x80 at (0, 0) and 50x40 at (80, 60) give a canvas
    // of 130x100.
    if (width == 0 || height == 0) {
        width = right;
        height = bottom;
    }
    std::unique_ptr<AnimatedPicture> picture(new (std::nothrow) AnimatedPicture(
        pFactory, pDecoder, std::move(frames), AnimationTimeline(delays, ReadPlays(screen.Get()))));
    if (!picture)
        return E_OUTOFMEMORY;
    // Checked again although each frame passed: the logical screen is a number of its own, and the
    // offsets can push the extent beyond any single frame's size.
    if (!PictureSizeAllowed(width, height))
        return WINCODEC_ERR_IMAGESIZEOUTOFRANGE;
    if (!picture->m_canvas.Reset(width, height))
        return E_OUTOFMEMORY;
    *ppPicture = std::move(picture);
    return S_OK;
}

// Decodes frame index and draws it over the canvas as it stands. The caller must have checked
// index and drawn all frames before it; m_drawn is left to the caller too.
HRESULT AnimatedPicture::DrawFrame(size_t index) {
    const Frame& f = m_frames[index];
    ComPtr<IWICBitmapFrameDecode> frame;
    HRESULT hr = m_decoder->GetFrame(static_cast<UINT>(index), &frame);
    if (FAILED(hr))
        return hr;
    // The converter gives the frame's transparent colour alpha 0.
    ComPtr<IWICFormatConverter> converter;
    hr = m_factory->CreateFormatConverter(&converter);
    if (FAILED(hr))
        return hr;
    hr = converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                               nullptr, 0.0, WICBitmapPaletteTypeCustom);
    if (FAILED(hr))
        return hr;
    // size_t comes first so that the whole product is computed in that type. A 100x50 frame takes
    // 20000 bytes, in rows of 400.
    const size_t bytes = size_t{f.rect.width} * f.rect.height * 4;
    // The buffer only grows. After a larger frame it is longer than needed, so CopyPixels is given
    // bytes and not the vector's size.
    if (m_framePixels.size() < bytes) {
        try {
            m_framePixels.resize(bytes);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    // Within the picture bounds, a frame's bytes fit in 32 bits.
    hr = converter->CopyPixels(nullptr, f.rect.width * 4, static_cast<UINT>(bytes),
                               m_framePixels.data());
    if (FAILED(hr))
        return hr;
    m_canvas.Draw(m_framePixels.data(), f.rect, f.disposal);
    return S_OK;
}

HRESULT AnimatedPicture::ShowFrame(size_t index) {
    if (index >= m_frames.size())
        return E_INVALIDARG;
    // With m_drawn at 5 the canvas shows frame 4. Asking for 4 draws nothing, 6 draws 5 and 6, and
    // 2 clears the canvas and draws 0, 1 and 2.
    if (index + 1 < m_drawn) {
        m_canvas.Clear();
        m_drawn = 0;
    }
    while (m_drawn <= index) {
        const HRESULT hr = DrawFrame(m_drawn);
        if (FAILED(hr)) {
            // The canvas holds part of a frame's history: start over next time.
            m_canvas.Clear();
            m_drawn = 0;
            return hr;
        }
        ++m_drawn;
    }
    return S_OK;
}
