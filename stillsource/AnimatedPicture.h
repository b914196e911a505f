// An animated GIF through the Imaging Component: each frame's place, delay and disposal and
// the loop count from the GIF's metadata, and the canvas drawn up to any frame
// (stillsource/GifAnimation.h). A GIF of one frame is shown through the same canvas, so that
// its offset and transparency count as well.
//
// Made on the thread that loads the filter; afterwards used by one thread at a time (Load,
// then the output pin's delivery threads one after another), never concurrently.
#pragma once

#include <windows.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <memory>
#include <vector>

#include "stillsource/GifAnimation.h"

class AnimatedPicture {
public:
    // The frames of a GIF's decoder. S_OK with *ppPicture set; the Imaging Component's failure
    // for unreadable metadata or a frame it cannot open, WINCODEC_ERR_IMAGESIZEOUTOFRANGE for a
    // canvas outside PictureSizeAllowed.
    static HRESULT Open(IWICImagingFactory* pFactory, IWICBitmapDecoder* pDecoder,
                        std::unique_ptr<AnimatedPicture>* ppPicture);

    size_t FrameCount() const { return m_frames.size(); }
    const AnimationTimeline& Timeline() const { return m_timeline; }
    const GifCanvas& Canvas() const { return m_canvas; }

    // Brings the canvas to frame index as shown: draws the frames after the last one drawn up
    // to it, or from the first when it lies behind.
    HRESULT ShowFrame(size_t index);

private:
    struct Frame {
        GifFrameRect rect;
        uint8_t disposal;
    };

    AnimatedPicture(IWICImagingFactory* pFactory, IWICBitmapDecoder* pDecoder,
                    std::vector<Frame> frames, AnimationTimeline timeline);
    HRESULT DrawFrame(size_t index);

    Microsoft::WRL::ComPtr<IWICImagingFactory> m_factory;
    Microsoft::WRL::ComPtr<IWICBitmapDecoder> m_decoder;
    std::vector<Frame> m_frames;
    AnimationTimeline m_timeline;
    GifCanvas m_canvas;
    size_t m_drawn = 0;                  // frames drawn onto the canvas since it was cleared
    std::vector<uint8_t> m_framePixels;  // one frame's B G R A pixels, reused
};
