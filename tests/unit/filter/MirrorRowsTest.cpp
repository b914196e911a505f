/*
 * Checks the row-stride calculation and the in-place mirroring of image rows, both with a trusted
 * geometry and with a known buffer size. FrameOfRows stamps every row with its own number, the
 * mirroring runs on that frame, and RowsOf reads the numbers back, so an expected result is simply
 * a list of source rows. Mirroring here is a one-way copy: the rows of the second half overwrite
 * the first half in reverse order and stay as they are themselves.
 */
#include "filter/MirrorRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <vector>

namespace {

struct StrideCase {
    int width;
    unsigned short bitCount;
    int stride;
};

// Width times bits is rounded up to whole 32-bit units: 7 pixels at 24 bits are 168 bits, or 21
// bytes, giving 24. Even a single 1-bit pixel takes 4 bytes.
TEST(RowStride, RoundsRowBitsUpToFourByteBoundary) {
    const StrideCase cases[] = {
        {320, 24, 960}, {1, 24, 4},      {5, 16, 12}, {7, 24, 24},
        {3, 8, 4},      {640, 32, 2560}, {0, 24, 0},  {1, 1, 4},
    };
    for (const StrideCase& c : cases)
        EXPECT_EQ(RowStride(c.width, c.bitCount), c.stride) << c.width << "x" << c.bitCount;
}

TEST(RowStride, ProductsOutsideThirtyTwoBitsGiveNoStride) {
    EXPECT_EQ(RowStride(INT_MAX, 32), 0);
    EXPECT_EQ(RowStride(INT_MIN, 24), 0);
    // INT_MAX / 32 + 1 is 67108864, and times 32 that is 2^31, the first product past INT_MAX.
    EXPECT_EQ(RowStride(INT_MAX / 32 + 1, 32), 0);
    // 67108862 * 32 is 2147483584, which still leaves room to add 31 for the rounding.
    EXPECT_GT(RowStride(INT_MAX / 32 - 1, 32), 0);
}

TEST(RowStride, NegativeWidthNeverGivesUsableStride) {
    // Only the sign is pinned: zero and negative results both pass, since either tells a caller
    // that there is no row to step over.
    for (int width : {-1, -7, -640})
        EXPECT_LE(RowStride(width, 24), 0) << width;
}

// A frame whose row r is filled with the byte r + 1, filler bytes included.
std::vector<unsigned char> FrameOfRows(int stride, int rows) {
    std::vector<unsigned char> frame(static_cast<size_t>(stride) * rows);
    // Integer division turns the byte index into its row: with stride 16, bytes 16 to 31 get the
    // value 2.
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<unsigned char>(i / stride + 1);
    return frame;
}

// The row number each row of the frame holds now (0 when its bytes disagree).
std::vector<int> RowsOf(const std::vector<unsigned char>& frame, int stride) {
    std::vector<int> rows;
    // Bytes after the last whole row are skipped, so 27 bytes at stride 4 report six rows. The
    // stride must be positive or the loop would not advance.
    for (size_t start = 0; start + stride <= frame.size(); start += stride) {
        int row = frame[start] - 1;
        // A row of mixed bytes is recorded as -1, which matches no expected row, so a half-copied
        // row fails the comparison.
        for (int b = 1; b < stride; ++b)
            if (frame[start + b] != frame[start])
                row = -1;
        rows.push_back(row);
    }
    return rows;
}

struct MirrorCase {
    int height;
    std::vector<int> rowsAfter;
};

// Only height / 2 rows are written. At height 5, rows 0 and 1 take rows 4 and 3 while the middle
// row 2 keeps its own bytes; at height 1 nothing is written.
TEST(MirrorRows, FirstHalfReceivesSecondHalfInReverse) {
    // Width 5 at 24 bits: 15 pixel bytes and one filler byte per row, copied with it.
    const int width = 5, stride = 16;
    const MirrorCase cases[] = {
        {4, {3, 2, 2, 3}},
        {5, {4, 3, 2, 3, 4}},
        {2, {1, 1}},
        {1, {0}},
    };
    for (const MirrorCase& c : cases) {
        std::vector<unsigned char> frame = FrameOfRows(stride, c.height);
        // No stride is passed: it follows from width and depth, so the 16 used to build the frame
        // must equal RowStride(5, 24).
        MirrorRows(frame.data(), width, c.height, 24);
        EXPECT_EQ(RowsOf(frame, stride), c.rowsAfter) << "height " << c.height;
    }
}

TEST(MirrorRows, FramesWithoutTwoRowsStayUnchanged) {
    // Negative heights are top-down frames: their half is not positive.
    std::vector<unsigned char> frame = FrameOfRows(16, 4);
    const std::vector<unsigned char> before = frame;
    // INT_MIN has no positive counterpart in an int, so a version that negated the height would
    // fail on it.
    for (int height : {0, -1, -4, INT_MIN}) {
        MirrorRows(frame.data(), 5, height, 24);
        EXPECT_EQ(frame, before) << "height " << height;
    }
}

// The second half is never written, so a second pass copies the same bytes again. A true flip,
// which swaps rows, would restore the original frame and fail here.
TEST(MirrorRows, SecondPassChangesNothing) {
    std::vector<unsigned char> frame = FrameOfRows(12, 7);
    MirrorRows(frame.data(), 5, 7, 16);
    const std::vector<unsigned char> once = frame;
    MirrorRows(frame.data(), 5, 7, 16);
    EXPECT_EQ(frame, once);
}

TEST(MirrorRows, EveryByteOfASourceRowReachesItsMirrorFillerIncluded) {
    // Bytes that differ by position within the row as well as by row, so that a copy that
    // stops at the pixel bytes, or starts at the wrong offset, shows.
    const struct {
        int width;
        unsigned short bitCount;
        int height;
    } cases[] = {
        {1, 24, 3}, {5, 16, 4}, {3, 8, 6}, {7, 24, 5}, {2, 32, 2}, {9, 1, 4}, {13, 4, 7},
    };
    for (const auto& c : cases) {
        const int stride = RowStride(c.width, c.bitCount);
        std::vector<unsigned char> frame(static_cast<size_t>(stride) * c.height);
        // Multiplying by the odd number 7 repeats only after 256 bytes, and the largest frame here
        // has 120, so every byte of a frame is distinct.
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = static_cast<unsigned char>(i * 7 + 3);
        const std::vector<unsigned char> before = frame;
        MirrorRows(frame.data(), c.width, c.height, c.bitCount);
        for (int row = 0; row < c.height; ++row) {
            // The expected source row: in a 5-row frame row 0 comes from row 4, row 1 from row 3,
            // and rows 2 to 4 from themselves.
            const int from = row < c.height / 2 ? c.height - 1 - row : row;
            EXPECT_TRUE(std::equal(frame.begin() + row * stride, frame.begin() + (row + 1) * stride,
                                   before.begin() + from * stride))
                << c.width << "x" << c.height << "x" << c.bitCount << ", row " << row;
        }
    }
}

struct BufferCase {
    size_t bufferRows;  // whole rows in the buffer
    size_t extraBytes;  // a partial row after them
    std::vector<int> rowsAfter;
};

// The rows mirrored are the smaller of the height and the whole rows in the buffer. With 23 bytes
// at stride 4 that is 5 of the 6, so row 0 takes row 4 and the partial row 5 keeps its bytes.
TEST(MirrorRowsInBuffer, ShortBufferIsMirroredOverTheRowsItHolds) {
    // A 6-row frame in buffers of decreasing size. Exact-size vectors let ASan catch any
    // access past the end.
    const int width = 3, height = 6, stride = 4;
    const BufferCase cases[] = {
        {6, 0, {5, 4, 3, 3, 4, 5}},
        {6, 3, {5, 4, 3, 3, 4, 5, 6}},
        {5, 3, {4, 3, 2, 3, 4, 5}},
        {4, 0, {3, 2, 2, 3}},
        {1, 3, {0, 1}},
        {0, 3, {0}},
    };
    for (const BufferCase& c : cases) {
        const size_t size = c.bufferRows * stride + c.extraBytes;
        // One row more than the height, so that the 27-byte case has stamped bytes after its sixth
        // row.
        std::vector<unsigned char> frame = FrameOfRows(stride, height + 1);
        frame.resize(size);
        MirrorRowsInBuffer(frame.data(), size, width, height, 8);
        std::vector<int> rows = RowsOf(frame, stride);
        // RowsOf leaves out the partial row, so its number is read from its first byte and
        // appended.
        if (c.extraBytes != 0)
            rows.push_back(frame[c.bufferRows * stride] - 1);
        EXPECT_EQ(rows, c.rowsAfter) << "buffer of " << size << " bytes";
    }
}

// Each case yields a height or a stride that is not positive; INT_MAX at 32 bits does so because
// its stride falls out of range and becomes 0.
TEST(MirrorRowsInBuffer, RefusesGeometryWithoutRows) {
    std::vector<unsigned char> frame = FrameOfRows(4, 4);
    const std::vector<unsigned char> before = frame;
    const struct {
        int width;
        int height;
        unsigned short bitCount;
    } cases[] = {
        {3, -4, 8}, {3, 0, 8}, {0, 4, 8}, {3, 4, 0}, {-64, 4, 8}, {INT_MAX, 4, 32},
    };
    for (const auto& c : cases) {
        MirrorRowsInBuffer(frame.data(), frame.size(), c.width, c.height, c.bitCount);
        EXPECT_EQ(frame, before) << c.width << "x" << c.height << "x" << c.bitCount;
    }
    // There is nothing to compare for a null frame: the call passes by returning without touching
    // memory.
    MirrorRowsInBuffer(nullptr, 16, 3, 4, 8);
}

// Twelve bytes at stride 4 hold three rows, so INT_MAX acts as a height of 3 and only row 0
// changes, taking row 2.
TEST(MirrorRowsInBuffer, HugeHeightIsBoundedByTheBuffer) {
    std::vector<unsigned char> frame = FrameOfRows(4, 3);
    MirrorRowsInBuffer(frame.data(), frame.size(), 3, INT_MAX, 8);
    EXPECT_EQ(RowsOf(frame, 4), (std::vector<int>{2, 1, 2}));
}

}  // namespace
