// The still-picture source's reading of a JPEG's Exif orientation from the file's first bytes.
// The input is the file. An orientation found must be 1 to 8 and stand in the input as an
// orientation entry of type SHORT in the byte order of a TIFF header that the input holds;
// nothing found leaves the result alone. The input is an exact-size buffer, so
// AddressSanitizer reports any byte read past it.
#include "stillsource/ExifOrientation.h"
#include "tests/fuzz/FuzzTargets.h"

namespace {

// An entry of tag 274, type 3, whose value is orientation, in either byte order.
bool HoldsEntry(const FuzzBytes& in, uint16_t orientation) {
    for (size_t i = 0; i + 10 <= in.size(); ++i) {
        const uint8_t* p = in.data() + i;
        const bool motorola = p[0] == 0x01 && p[1] == 0x12 && p[2] == 0 && p[3] == 3 && p[8] == 0 &&
                              p[9] == orientation;
        const bool intel = p[0] == 0x12 && p[1] == 0x01 && p[2] == 3 && p[3] == 0 &&
                           p[8] == orientation && p[9] == 0;
        if (motorola || intel)
            return true;
    }
    return false;
}

bool Run(const uint8_t* data, size_t size) {
    const FuzzBytes in(data, data + size);
    uint16_t orientation = 0xBEEF;
    if (!ReadJpegOrientation(in.data(), in.size(), &orientation)) {
        FUZZ_CHECK(orientation == 0xBEEF);
        return false;
    }
    FUZZ_CHECK(orientation >= 1 && orientation <= 8);
    FUZZ_CHECK(HoldsEntry(in, orientation));
    return true;
}

void Put16(FuzzBytes& b, uint16_t v, bool little) {
    b.push_back(static_cast<uint8_t>(little ? v : v >> 8));
    b.push_back(static_cast<uint8_t>(little ? v >> 8 : v));
}

// SOI, a JFIF segment, an Exif segment whose IFD0 holds make (an offset) and the orientation,
// then a scan.
FuzzBytes Phone(uint16_t orientation, bool little, uint16_t type = 3) {
    FuzzBytes tiff =
        little ? FuzzBytes{'I', 'I', 42, 0, 8, 0, 0, 0} : FuzzBytes{'M', 'M', 0, 42, 0, 0, 0, 8};
    Put16(tiff, 2, little);
    for (const uint16_t tag : {uint16_t{271}, uint16_t{274}}) {
        Put16(tiff, tag, little);
        Put16(tiff, tag == 274 ? type : 2, little);
        Put16(tiff, little ? 1 : 0, little);  // a count of 1 in 32 bits
        Put16(tiff, little ? 0 : 1, little);
        Put16(tiff, tag == 274 ? orientation : 38, little);
        Put16(tiff, 0, little);
    }
    tiff.insert(tiff.end(), {0, 0, 0, 0});
    FuzzBytes file = {0xFF, 0xD8, 0xFF, 0xE0, 0, 7, 'J', 'F', 'I', 'F', 0};
    file.insert(file.end(), {0xFF, 0xE1});
    Put16(file, static_cast<uint16_t>(tiff.size() + 8), false);
    file.insert(file.end(), {'E', 'x', 'i', 'f', 0, 0});
    file.insert(file.end(), tiff.begin(), tiff.end());
    file.insert(file.end(), {0xFF, 0xDA, 0, 2, 0xFF, 0xD9});
    return file;
}

std::vector<FuzzSeed> Seeds() {
    return {
        Phone(6, true),
        Phone(8, false),
        Phone(1, true),
        Phone(3, false),
        Refused(Phone(9, true)),
        Refused(Phone(6, false, 4)),
        Refused(FuzzBytes{0xFF, 0xD8, 0xFF, 0xDA, 0, 2}),
    };
}

}  // namespace

const FuzzTarget& ExifOrientationTarget() {
    // The JFIF length, the Exif length, the TIFF IFD offset and entry count.
    static const FuzzTarget target{"exif_orientation",
                                   Run,
                                   Seeds,
                                   {4, 13, 21, 25},
                                   {"Exif", std::string("\xFF\xE1", 2), "MM", "II"},
                                   20240617};
    return target;
}
