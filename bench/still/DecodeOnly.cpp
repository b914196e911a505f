// The still-picture benchmark's baseline: the Imaging Component decoding the picture on its
// own, the work the player's source cannot do without. It times the factory, the decoder and
// one copy of the whole picture in 24-bit BGR (the form the source keeps), and prints
// "decode_ms <t> <width>x<height>".
// usage: still_decode <file>
#include <windows.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <cstdio>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// Prints the failing call's own text and leaves the enclosing function with its code, so the
// caller need not report it again.
#define DECODE_CHECK(call)                                                    \
    do {                                                                      \
        const HRESULT hr_ = (call);                                           \
        if (FAILED(hr_)) {                                                    \
            std::fprintf(stderr, "still_decode: %s failed: 0x%08lx\n", #call, \
                         static_cast<unsigned long>(hr_));                    \
            return hr_;                                                       \
        }                                                                     \
    } while (0)

// Decodes the first frame only and drops the pixels on return; just the size goes back to the
// caller, written before the conversion begins.
HRESULT Decode(const wchar_t* path, UINT* width, UINT* height) {
    ComPtr<IWICImagingFactory> factory;
    DECODE_CHECK(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_PPV_ARGS(&factory)));
    ComPtr<IWICBitmapDecoder> decoder;
    // Metadata is read only when asked for, which keeps it from being loaded up front inside the
    // timed span.
    DECODE_CHECK(factory->CreateDecoderFromFilename(path, nullptr, GENERIC_READ,
                                                    WICDecodeMetadataCacheOnDemand, &decoder));
    ComPtr<IWICBitmapFrameDecode> frame;
    DECODE_CHECK(decoder->GetFrame(0, &frame));
    DECODE_CHECK(frame->GetSize(width, height));
    ComPtr<IWICFormatConverter> converter;
    DECODE_CHECK(factory->CreateFormatConverter(&converter));
    DECODE_CHECK(converter->Initialize(frame.Get(), GUID_WICPixelFormat24bppBGR,
                                       WICBitmapDitherTypeNone, nullptr, 0.0,
                                       WICBitmapPaletteTypeCustom));
    // Rows are rounded up to a multiple of four bytes: a width of 5 needs 15 bytes and gets 16,
    // while a width of 4 needs 12 and keeps 12.
    const UINT stride = (*width * 3 + 3) & ~3u;
    std::vector<BYTE> pixels(static_cast<size_t>(stride) * *height);
    // The null rectangle asks for the whole picture. The converter works on demand, so the pixels
    // are pulled through the decoder by this call.
    DECODE_CHECK(
        converter->CopyPixels(nullptr, stride, static_cast<UINT>(pixels.size()), pixels.data()));
    return S_OK;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: still_decode <file>\n");
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 1;
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    // The clock starts after COM is initialised, so that cost is left out. Decode's buffer and
    // interfaces are released before it returns, so their release is counted.
    QueryPerformanceCounter(&start);
    UINT width = 0;
    UINT height = 0;
    const HRESULT hr = Decode(argv[1], &width, &height);
    QueryPerformanceCounter(&end);
    if (FAILED(hr))
        return 1;
    // Ticks become milliseconds: 25000 ticks at 10000000 a second print as 2.5.
    std::printf("decode_ms %.1f %ux%u\n",
                1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) /
                    static_cast<double>(frequency.QuadPart),
                width, height);
    std::fflush(stdout);
    CoUninitialize();
    return 0;
}
