// The screenshot path: the grabber's format block (any length) and its frame buffer, each in
// a buffer of exactly its size. The file's headers must state exactly the pixel bytes
// written, never more than the buffer holds, and every byte that would be written is read
// here so AddressSanitizer sees it; a true-colour screenshot must open in the capture
// browser's own check.
#include <algorithm>
#include <climits>
#include <cstring>

#include "capture/BitmapFileCheck.h"
#include "capture/ScreenshotFile.h"
#include "filter/VideoInfoBlock.h"
#include "tests/fuzz/FuzzTargets.h"

namespace {

constexpr size_t kMostBufferBytes = 1 << 16;
volatile unsigned g_sink;

uint32_t U32At(const unsigned char* at) {
    return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

// The pixel bytes the header asks for where the rules fix them: biSizeImage, or for
// uncompressed RGB with biSizeImage 0, the rows its dimensions give. -1 where the rules
// leave the count to the arithmetic's limits (rows too long to count).
int64_t StatedPixelBytes(const unsigned char* info) {
    const uint32_t sizeImage = U32At(info + 20);
    if (sizeImage != 0 || U32At(info + 16) != kBitmapRgb)
        return sizeImage;
    const int64_t width = static_cast<int32_t>(U32At(info + 4));
    const int64_t height = static_cast<int32_t>(U32At(info + 8));
    const int64_t bitCount = info[14] | (info[15] << 8);
    const int64_t rowBits = width * bitCount;
    if (width <= 0 || bitCount == 0 || height == 0)
        return 0;
    if (rowBits + 31 > INT32_MAX)
        return -1;
    return (rowBits + 31) / 32 * 4 * (height < 0 ? -height : height);
}

bool Run(const uint8_t* data, size_t size) {
    FuzzReader in(data, size);
    const size_t blockBytes = in.U8();
    const size_t bufferBytes = in.U32() % (kMostBufferBytes + 1);
    const FuzzBytes block = in.Bytes(blockBytes);
    const FuzzBytes buffer(bufferBytes, static_cast<uint8_t>(blockBytes));

    const unsigned char* info =
        VideoInfoBitmapHeader(block.empty() ? nullptr : block.data(), block.size());
    FUZZ_CHECK((info != nullptr) == (block.size() >= kVideoInfoHeaderBytes));
    if (!info)
        return false;
    FUZZ_CHECK(info == block.data() + kVideoInfoBitmapOffset);

    const uint32_t pixelBytes = ScreenshotPixelBytes(info, buffer.size());
    FUZZ_CHECK(pixelBytes <= buffer.size());
    FUZZ_CHECK(uint64_t{pixelBytes} + kBitmapHeadersSize <= UINT32_MAX);
    const int64_t stated = StatedPixelBytes(info);
    if (stated >= 0)
        FUZZ_CHECK(pixelBytes == std::min<uint64_t>(static_cast<uint64_t>(stated), buffer.size()));

    unsigned char headers[kBitmapHeadersSize];
    BuildScreenshotHeaders(info, pixelBytes, headers);
    FUZZ_CHECK(headers[0] == 'B' && headers[1] == 'M');
    FUZZ_CHECK(U32At(headers + 2) == kBitmapHeadersSize + pixelBytes);
    FUZZ_CHECK(U32At(headers + 10) == kBitmapHeadersSize);
    FUZZ_CHECK(std::memcmp(headers + kBitmapFileHeaderSize, info, 20) == 0);
    FUZZ_CHECK(U32At(headers + kBitmapFileHeaderSize + 20) == pixelBytes);
    FUZZ_CHECK(std::memcmp(headers + kBitmapFileHeaderSize + 24, info + 24, 16) == 0);

    // The file as written: the headers, then pixelBytes of the buffer.
    FuzzBytes file(headers, headers + kBitmapHeadersSize);
    file.insert(file.end(), buffer.begin(), buffer.begin() + pixelBytes);
    unsigned sum = 0;
    for (const uint8_t b : file)
        sum += b;
    g_sink = sum;

    // True colour, plain header: what the browser needs is all there once the frame was.
    const uint16_t bitCount = static_cast<uint16_t>(info[14] | (info[15] << 8));
    const bool plain = U32At(info) == kBitmapInfoHeaderSize && U32At(info + 16) == kBitmapRgb &&
                       U32At(info + 32) == 0 && (bitCount == 24 || bitCount == 32);
    const int64_t rows = U32At(info + 20) == 0 ? stated : -1;
    if (plain && rows > 0 && static_cast<uint64_t>(rows) <= pixelBytes) {
        BitmapFileLayout layout{};
        FUZZ_CHECK(CheckBitmapFile(file.data(), file.size(), layout) == BitmapFileProblem::None);
        FUZZ_CHECK(layout.pixelOffset == kBitmapHeadersSize &&
                   layout.pixelBytes == static_cast<size_t>(rows));
    }
    return pixelBytes > 0;
}

FuzzBytes Seed(int32_t width, int32_t height, uint16_t bitCount, uint32_t sizeImage,
               size_t bufferBytes, uint32_t compression = kBitmapRgb) {
    FuzzBytes input;
    input.push_back(static_cast<uint8_t>(kVideoInfoHeaderBytes));
    PutLE(input, bufferBytes, 4);
    input.resize(input.size() + kVideoInfoBitmapOffset);
    PutLE(input, 40, 4);
    PutLE(input, static_cast<uint32_t>(width), 4);
    PutLE(input, static_cast<uint32_t>(height), 4);
    PutLE(input, 1, 2);
    PutLE(input, bitCount, 2);
    PutLE(input, compression, 4);
    PutLE(input, sizeImage, 4);
    input.resize(input.size() + 16);
    return input;
}

std::vector<FuzzSeed> Seeds() {
    return {
        Seed(32, 24, 24, 32 * 3 * 24, 32 * 3 * 24),
        Seed(32, 24, 24, 0, 32 * 3 * 24),
        Seed(7, -5, 32, 0, 7 * 4 * 5 - 1),     // a frame shorter than the header says
        Seed(9, 3, 24, 0, 4000),               // a longer one
        Refused(Seed(16, 16, 16, 0, 512, 3)),  // bit fields: biSizeImage 0 gives nothing
        Seed(64, 64, 32, 1000, 64 * 64 * 4),
    };
}

}  // namespace

const FuzzTarget& ScreenshotTarget() {
    // The block and buffer sizes, then biSize to biClrUsed inside the block.
    constexpr size_t kInfo = 5 + kVideoInfoBitmapOffset;
    static const FuzzTarget target{
        "screenshot",
        Run,
        Seeds,
        {0, 1, kInfo, kInfo + 4, kInfo + 8, kInfo + 14, kInfo + 16, kInfo + 20, kInfo + 32},
        {},
        20240614};
    return target;
}
