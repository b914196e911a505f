// The mirror filter's Transform: a format block from the connection and a sample's bytes,
// each copied to a buffer of exactly its size. The frame must come out as the block
// describes (the upper rows that fit replaced by the lower ones, every other byte as it was),
// or untouched when the block cannot say.
#include <algorithm>
#include <climits>

#include "filter/VideoInfoBlock.h"
#include "tests/fuzz/FuzzTargets.h"

namespace {

constexpr size_t kMostFrameBytes = 1 << 16;

int32_t Int32At(const FuzzBytes& block, size_t at) {
    return static_cast<int32_t>(block[at] | (block[at + 1] << 8) | (block[at + 2] << 16) |
                                (static_cast<uint32_t>(block[at + 3]) << 24));
}

// The frame a correct mirror leaves: worked out row by row from the bitmap rules.
FuzzBytes ExpectedFrame(const FuzzBytes& block, const FuzzBytes& frame) {
    if (block.size() < kVideoInfoHeaderBytes)
        return frame;
    const int64_t width = Int32At(block, kVideoInfoBitmapOffset + 4);
    const int64_t height = Int32At(block, kVideoInfoBitmapOffset + 8);
    const int64_t bitCount =
        block[kVideoInfoBitmapOffset + 14] | (block[kVideoInfoBitmapOffset + 15] << 8);
    const int64_t rowBits = width * bitCount;
    if (width <= 0 || bitCount == 0 || height <= 0 || rowBits + 31 > INT32_MAX)
        return frame;
    const size_t stride = static_cast<size_t>((rowBits + 31) / 32 * 4);
    const size_t rows = std::min(frame.size() / stride, static_cast<size_t>(height));
    FuzzBytes expected = frame;
    for (size_t i = 0; i < rows / 2; ++i)
        std::copy_n(frame.begin() + static_cast<std::ptrdiff_t>((rows - 1 - i) * stride), stride,
                    expected.begin() + static_cast<std::ptrdiff_t>(i * stride));
    return expected;
}

bool Run(const uint8_t* data, size_t size) {
    FuzzReader in(data, size);
    const size_t blockBytes = in.U8();
    const size_t frameBytes = in.U32() % (kMostFrameBytes + 1);
    const uint8_t pattern = in.U8();
    const FuzzBytes block = in.Bytes(blockBytes);
    FuzzBytes frame(frameBytes);
    for (size_t i = 0; i < frameBytes; ++i)
        frame[i] = static_cast<uint8_t>(i * 31 + (i >> 8) + pattern);
    const FuzzBytes expected = ExpectedFrame(block, frame);

    // Exact-size copies: a null block stands for an empty one, as a connection gives it.
    FuzzBytes exactBlock = block;
    FuzzBytes exactFrame = frame;
    const bool mirrored =
        MirrorFrameOfFormat(exactBlock.empty() ? nullptr : exactBlock.data(), exactBlock.size(),
                            exactFrame.data(), exactFrame.size());
    FUZZ_CHECK(mirrored == (block.size() >= kVideoInfoHeaderBytes));
    FUZZ_CHECK(exactBlock == block);
    FUZZ_CHECK(exactFrame == expected);
    return mirrored && expected != frame;
}

FuzzBytes Seed(int32_t width, int32_t height, uint16_t bitCount, size_t frameBytes,
               size_t blockBytes = kVideoInfoHeaderBytes) {
    FuzzBytes input;
    input.push_back(static_cast<uint8_t>(blockBytes));
    PutLE(input, frameBytes, 4);
    input.push_back(7);
    FuzzBytes block(blockBytes);
    FuzzBytes info;
    PutLE(info, 40, 4);
    PutLE(info, static_cast<uint32_t>(width), 4);
    PutLE(info, static_cast<uint32_t>(height), 4);
    PutLE(info, 1, 2);
    PutLE(info, bitCount, 2);
    for (size_t i = 0; i < info.size() && kVideoInfoBitmapOffset + i < blockBytes; ++i)
        block[kVideoInfoBitmapOffset + i] = info[i];
    input.insert(input.end(), block.begin(), block.end());
    return input;
}

std::vector<FuzzSeed> Seeds() {
    return {
        Seed(16, 12, 24, 16 * 3 * 12),       Seed(7, 9, 24, 24 * 9),
        Seed(10, 5, 32, 10 * 4 * 5 - 3),  // a sample shorter than the frame
        Seed(33, 4, 8, 36 * 4 + 100),        Seed(5, 6, 16, 12 * 6),
        Refused(Seed(8, -4, 24, 24 * 4)),     // top-down: left alone
        Refused(Seed(8, 4, 24, 24 * 4, 87)),  // a block one byte short
        Seed(8, 4, 24, 24 * 4, 120),
    };
}

}  // namespace

const FuzzTarget& MirrorFormatTarget() {
    // The block and frame sizes, then biWidth, biHeight and biBitCount inside the block.
    constexpr size_t kBlock = 6;
    static const FuzzTarget target{
        "mirror_format",
        Run,
        Seeds,
        {0, 1, kBlock + kVideoInfoBitmapOffset + 4, kBlock + kVideoInfoBitmapOffset + 8,
         kBlock + kVideoInfoBitmapOffset + 14},
        {},
        20240613};
    return target;
}
