#include "urlreader/HlsMp4Fix.h"

#include "urlreader/Mp4BoxHeader.h"

#include <algorithm>

namespace {

std::vector<std::uint8_t> Put(std::uint64_t value, int bytes) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(bytes));
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value);
    return out;
}

using Box = Mp4BoxHeader;

// The box at pos within [pos, end) of the head, which it may go on past; false when its
// header is not all there, or it states no size or one smaller than its header.
bool BoxAt(const std::uint8_t* head, std::uint64_t pos, std::uint64_t end, Box* box) {
    return ReadMp4BoxHeader(head, pos, end, box) && box->size != 0;
}

// Whether another box can follow this one within [.., end): its size ends before end (and
// does not wrap round).
bool Followed(const Box& box, std::uint64_t end) {
    return box.size != 0 && box.size < end - box.start;
}

// mvhd: version, flags, then times and a timescale whose widths the version gives.
void PatchMvhd(const std::uint8_t* head, std::uint64_t end, const Box& box, HlsTicks duration,
               std::vector<HlsBytePatch>* patches) {
    const std::uint64_t body = box.start + box.header;
    if (body >= end)
        return;
    const bool wide = head[body] == 1;
    const std::uint64_t scaleAt = body + (wide ? 20 : 12);
    const int durationBytes = wide ? 8 : 4;
    const std::uint64_t fieldsEnd = scaleAt + 4 + static_cast<std::uint64_t>(durationBytes);
    if (fieldsEnd > end || fieldsEnd - box.start > box.size)
        return;
    const std::uint64_t timescale = Mp4Number(head + scaleAt, 4);
    const std::uint64_t current = Mp4Number(head + scaleAt + 4, durationBytes);
    const std::uint64_t unknown = wide ? ~0ull : 0xFFFFFFFFull;
    if (timescale == 0 || (current != 0 && current != unknown))
        return;
    if (duration < 0) {  // the splitter plays that far: 49 days at a timescale of 1000
        if (current != unknown)
            patches->push_back({scaleAt + 4, Put(unknown, durationBytes)});
        return;
    }
    const std::uint64_t scaled =
        static_cast<std::uint64_t>(duration) / kHlsTicksPerSecond * timescale +
        static_cast<std::uint64_t>(duration) % kHlsTicksPerSecond * timescale / kHlsTicksPerSecond;
    if (!wide && scaled > 0xFFFFFFFEull)
        return;
    patches->push_back({scaleAt + 4, Put(scaled, durationBytes)});
}

}  // namespace

std::vector<HlsBytePatch> HlsMp4Patches(const std::uint8_t* head, std::size_t size, bool init,
                                        HlsTicks duration) {
    std::vector<HlsBytePatch> patches;
    const std::uint64_t end = size;
    Box box;
    for (std::uint64_t pos = 0; BoxAt(head, pos, end, &box); pos = box.start + box.size) {
        if (init && box.Is("moov")) {
            Box child;
            const std::uint64_t moovEnd = box.size < end - box.start ? box.start + box.size : end;
            for (std::uint64_t at = box.start + box.header; BoxAt(head, at, moovEnd, &child);
                 at = child.start + child.size) {
                if (child.Is("mvhd")) {
                    PatchMvhd(head, moovEnd, child, duration, &patches);
                    break;
                }
                if (!Followed(child, moovEnd))
                    break;
            }
            break;
        }
        if (!init && box.Is("sidx"))
            patches.push_back({box.start + 4, {'f', 'r', 'e', 'e'}});
        if (box.Is("moof") || box.Is("mdat") || !Followed(box, end))
            break;
    }
    return patches;
}

void HlsApplyPatches(const std::vector<HlsBytePatch>& patches, std::uint64_t at, std::uint8_t* data,
                     std::size_t size) {
    for (const HlsBytePatch& patch : patches) {
        for (std::size_t i = 0; i < patch.bytes.size(); ++i) {
            const std::uint64_t pos = patch.offset + i;
            if (pos >= at && pos - at < size)
                data[pos - at] = patch.bytes[i];
        }
    }
}
