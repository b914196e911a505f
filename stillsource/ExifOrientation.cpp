/*
 * Finds the orientation in two stages. ReadJpegOrientation steps from marker to marker by the
 * segment lengths until it meets the Exif segment, then passes on only the bytes after that
 * segment's signature. TiffOrientation searches the first IFD there, with offsets counted from the
 * start of those bytes and bounded by their size.
 */
#include "stillsource/ExifOrientation.h"

#include <cstring>

namespace {

constexpr uint16_t kOrientationTag = 274;
constexpr uint16_t kTypeShort = 3;
constexpr uint8_t kMarkerAppExif = 0xE1;
constexpr uint8_t kMarkerStartOfScan = 0xDA;
constexpr uint8_t kMarkerEndOfImage = 0xD9;

uint16_t Big16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Fields of the TIFF structure inside the Exif segment, in its byte order.
struct TiffBytes {
    const uint8_t* data;
    size_t size;
    bool little;

    // Neither reader checks bounds: the caller makes sure that two or four bytes from at exist.
    // Tag 274 is stored as 01 12 under "MM" and as 12 01 under "II".
    uint16_t U16(size_t at) const {
        const uint8_t* p = data + at;
        return little ? static_cast<uint16_t>(p[0] | p[1] << 8) : Big16(p);
    }
    uint32_t U32(size_t at) const {
        const uint32_t first = U16(at);
        const uint32_t second = U16(at + 2);
        return little ? second << 16 | first : first << 16 | second;
    }
};

bool TiffOrientation(const uint8_t* data, size_t size, uint16_t* orientation) {
    if (size < 8 || (std::memcmp(data, "II", 2) != 0 && std::memcmp(data, "MM", 2) != 0))
        return false;
    const TiffBytes tiff{data, size, data[0] == 'I'};
    if (tiff.U16(2) != 42)
        return false;
    const uint32_t ifd = tiff.U32(4);
    // Leaves room for the entry count. The size check above keeps the subtraction from wrapping.
    if (ifd > size - 2)
        return false;
    const uint32_t count = tiff.U16(ifd);
    for (uint32_t i = 0; i < count; ++i) {
        // Entries of 12 bytes follow the 2-byte count: with the IFD at 8 they start at 10, 22, 34.
        // In 64 bits a huge offset cannot wrap past the check below.
        const uint64_t entry = uint64_t{ifd} + 2 + uint64_t{i} * 12;
        if (entry + 12 > size)
            return false;
        const auto at = static_cast<size_t>(entry);
        if (tiff.U16(at) != kOrientationTag)
            continue;
        const uint16_t value = tiff.U16(at + 8);  // a SHORT sits left-justified in its field
        // The first orientation entry decides: if it is malformed, no later one is tried.
        if (tiff.U16(at + 2) != kTypeShort || tiff.U32(at + 4) < 1 || value < 1 || value > 8)
            return false;
        *orientation = value;
        return true;
    }
    return false;
}

}  // namespace

bool ReadJpegOrientation(const uint8_t* data, size_t size, uint16_t* orientation) {
    if (!data || !orientation || size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    size_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF)
            return false;
        const uint8_t marker = data[at + 1];
        if (marker == 0xFF) {  // fill byte before a marker
            ++at;
            continue;
        }
        if (marker == kMarkerStartOfScan || marker == kMarkerEndOfImage)
            return false;
        // Markers without a segment: TEM and the restart markers.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        const size_t length = Big16(data + at + 2);
        // The length counts its own two bytes but not the marker: 16 means a body of 14 and the
        // next marker 18 bytes on.
        if (length < 2 || length > size - at - 2)
            return false;
        const uint8_t* body = data + at + 4;
        const size_t bodySize = length - 2;
        // The first Exif segment is the camera's; a second one (rare) is not looked at.
        if (marker == kMarkerAppExif && bodySize >= 6 && std::memcmp(body, "Exif\0\0", 6) == 0)
            return TiffOrientation(body + 6, bodySize - 6, orientation);
        at += 2 + length;
    }
    return false;
}
