// The orientation a camera recorded for a JPEG: the Exif orientation tag (274) of the first
// IFD in the file's Exif APP1 segment. Platform-free: the Imaging Component on Wine reads no
// APP1 metadata from JPEGs, so the source reads the file's first bytes itself.
#pragma once

#include <cstddef>
#include <cstdint>

// At most this many bytes from the file's start are looked at: the markers before the frame
// and one APP1 segment (its length is 16 bits) fit.
constexpr size_t kExifSearchBytes = 256 * 1024;

// True with *orientation set (1 to 8) when data, the start of a JPEG file, holds an Exif
// segment before its first scan whose first IFD has an orientation tag of type SHORT with a
// value from 1 to 8. False otherwise (no segment, no tag, a value outside 1..8, or the bytes
// end first), with *orientation untouched. No byte outside data[0, size) is read.
bool ReadJpegOrientation(const uint8_t* data, size_t size, uint16_t* orientation);
