// The part of a VIDEOINFOHEADER format block that our filters and the screenshot path read:
// the BITMAPINFOHEADER inside it, and the mirror filter's work on the frame it describes. The
// block comes from the other end of a connection, so its length is checked before any field
// is read. Platform-free.
#pragma once

#include <cstddef>

// sizeof(VIDEOINFOHEADER): two RECTs, bit rate, error rate, frame time, then bmiHeader.
constexpr size_t kVideoInfoHeaderBytes = 88;
constexpr size_t kVideoInfoBitmapOffset = 48;
constexpr size_t kVideoInfoBitmapBytes = 40;

// The 40 bytes of bmiHeader inside a block of blockBytes, or null when the block is missing
// or too short to be a whole VIDEOINFOHEADER. The caller has checked the format type.
const unsigned char* VideoInfoBitmapHeader(const unsigned char* block, size_t blockBytes);

// Mirrors the frame (frameBytes bytes) that the block describes, within the frame's bytes
// (MirrorRowsInBuffer). False, with the frame untouched, when the block is too short to say
// what the frame is.
bool MirrorFrameOfFormat(const unsigned char* block, size_t blockBytes, unsigned char* frame,
                         size_t frameBytes);
