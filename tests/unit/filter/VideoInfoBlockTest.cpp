#include "filter/VideoInfoBlock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A VIDEOINFOHEADER of blockBytes whose bitmap header says 1 x 3 pixels at 24 bits, as far
// as the block reaches.
std::vector<unsigned char> Block(size_t blockBytes) {
    std::vector<unsigned char> block(blockBytes);
    const unsigned char info[16] = {40, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 1, 0, 24, 0};
    for (size_t i = 0; i < sizeof info && kVideoInfoBitmapOffset + i < blockBytes; ++i)
        block[kVideoInfoBitmapOffset + i] = info[i];
    return block;
}

TEST(VideoInfoBlock, OnlyAWholeHeaderDescribesTheFrame) {
    const struct {
        size_t blockBytes;
        bool whole;
    } cases[] = {
        {0, false}, {kVideoInfoBitmapOffset + 16, false}, {87, false}, {88, true}, {200, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blockBytes);
        const std::vector<unsigned char> block = Block(c.blockBytes);
        const unsigned char* data = block.empty() ? nullptr : block.data();
        const unsigned char* info = VideoInfoBitmapHeader(data, block.size());
        EXPECT_EQ(info, c.whole ? block.data() + kVideoInfoBitmapOffset : nullptr);

        // Rows of 4 bytes (one pixel and its padding): the top one takes the bottom one.
        std::vector<unsigned char> frame = {1, 1, 1, 0, 2, 2, 2, 0, 3, 3, 3, 0};
        EXPECT_EQ(MirrorFrameOfFormat(data, block.size(), frame.data(), frame.size()), c.whole);
        const std::vector<unsigned char> mirrored = {3, 3, 3, 0, 2, 2, 2, 0, 3, 3, 3, 0};
        const std::vector<unsigned char> untouched = {1, 1, 1, 0, 2, 2, 2, 0, 3, 3, 3, 0};
        EXPECT_EQ(frame, c.whole ? mirrored : untouched);
    }
}

}  // namespace
