/*
 * Turns the bytes of a WAV file into a WavFile, checks its stated sizes against what is there, and
 * measures whether each channel holds its expected tone. ReadWavFile reads the whole file and
 * hands the bytes to ParseWav, which reports failure in the error field. The two size predicates
 * and ToneMismatches then work on that result alone and never touch the file again. The tone check
 * decodes a stretch of each channel into doubles and compares the energy at one frequency with the
 * total.
 */
#include "tests/win/wavdest/WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The top byte is widened to unsigned first, since shifting a byte of 0x80 or more by 24 as an int
// would reach the sign bit. The caller makes sure that four bytes are there.
uint32_t Get32(const std::vector<BYTE>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

uint16_t Get16(const std::vector<BYTE>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

bool Tag(const std::vector<BYTE>& b, size_t at, const char* tag) {
    return std::equal(tag, tag + 4, b.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

// Walks the chunks up to the data chunk, so a fmt or fact chunk after it is not seen. Fields read
// before an error stay filled in.
WavFile ParseWav(const std::vector<BYTE>& bytes, uint64_t fileSize) {
    WavFile wav;
    wav.fileSize = fileSize;
    if (bytes.size() < 12 || !Tag(bytes, 0, "RIFF") || !Tag(bytes, 8, "WAVE")) {
        wav.error = "no RIFF WAVE header (" + std::to_string(bytes.size()) + " bytes)";
        return wav;
    }
    wav.riffSize = Get32(bytes, 4);
    size_t at = 12;
    for (;;) {
        if (at + 8 > bytes.size()) {
            wav.error = "no data chunk";
            return wav;
        }
        const uint32_t size = Get32(bytes, at + 4);
        const size_t body = at + 8;
        if (Tag(bytes, at, "data")) {
            wav.dataOffset = body;
            wav.dataSize = size;
            // A file still being written can state more than it holds: with 1000 stated and 600
            // present, dataSize is 1000 and data has 600 bytes.
            const size_t present = std::min<uint64_t>(size, bytes.size() - body);
            wav.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(body),
                            bytes.begin() + static_cast<std::ptrdiff_t>(body + present));
            break;
        }
        if (body + size > bytes.size()) {
            wav.error = "a chunk runs past the file";
            return wav;
        }
        const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(body);
        if (Tag(bytes, at, "fmt "))
            wav.fmt.assign(first, first + size);
        if (Tag(bytes, at, "fact") && size >= 4) {
            wav.hasFact = true;
            wav.factFrames = Get32(bytes, body);
        }
        // Chunks start at even offsets: a 5-byte body at 20 is followed by a pad byte, and the
        // next chunk is at 26.
        at = body + size + size % 2;
    }
    if (wav.fmt.size() < 16)
        wav.error = "no fmt chunk before the data";
    return wav;
}

WavFile ReadWavFile(const std::wstring& path) {
    // Sharing for writing lets the file be opened while its writer still holds it.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        WavFile wav;
        wav.error = "cannot open (error " + std::to_string(GetLastError()) + ")";
        return wav;
    }
    std::vector<BYTE> bytes;
    BYTE chunk[65536];
    DWORD read = 0;
    while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0)
        bytes.insert(bytes.end(), chunk, chunk + read);
    CloseHandle(file);
    // The size is the count of bytes read, so it matches the parsed bytes even if the file grows
    // meanwhile.
    return ParseWav(bytes, bytes.size());
}

// The RIFF size leaves out its own 8-byte header, and the data with its pad byte must end the
// file. With data at 44 and 8001 bytes of it, the file has 8046 bytes and the RIFF size is 8038.
bool IsComplete(const WavFile& wav) {
    return wav.error.empty() && uint64_t{wav.riffSize} + 8 == wav.fileSize &&
           wav.dataOffset + wav.dataSize + wav.dataSize % 2 == wav.fileSize;
}

bool StatesNoMoreThanItHolds(const WavFile& wav) {
    return wav.error.empty() && uint64_t{wav.riffSize} + 8 <= wav.fileSize &&
           wav.dataOffset + wav.dataSize <= wav.fileSize;
}

namespace {

constexpr uint16_t kPcm = 1, kFloat = 3, kExtensible = 0xFFFE;
constexpr double kPi = 3.14159265358979323846;
constexpr double kStretchSeconds = 0.1;
constexpr double kLeastShare = 0.9;

// The layout of the samples as the fmt chunk states it.
struct SampleLayout {
    uint16_t kind = 0;  // kPcm or kFloat
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t blockAlign = 0;
    uint16_t bytes = 0;  // of one sample
};

// Needs at least 16 bytes of fmt. Success also means that blockAlign is not zero and that every
// channel's sample lies inside its frame, which Channel relies on.
bool ReadLayout(const std::vector<BYTE>& fmt, SampleLayout* layout) {
    uint16_t kind = Get16(fmt, 0);
    if (kind == kExtensible && fmt.size() >= 40)
        kind = Get16(fmt, 24);  // the sub-format GUID begins with the format's tag
    layout->kind = kind;
    layout->channels = Get16(fmt, 2);
    layout->rate = Get32(fmt, 4);
    layout->blockAlign = Get16(fmt, 12);
    layout->bytes = static_cast<uint16_t>(Get16(fmt, 14) / 8);
    const bool known = (kind == kPcm && layout->bytes >= 1 && layout->bytes <= 4) ||
                       (kind == kFloat && layout->bytes == 4);
    return known && layout->channels > 0 && layout->rate > 0 &&
           layout->blockAlign >= layout->channels * layout->bytes;
}

double SampleAt(const BYTE* p, const SampleLayout& layout) {
    if (layout.kind == kFloat) {
        float f = 0;
        std::memcpy(&f, p, sizeof f);
        return f;
    }
    if (layout.bytes == 1)
        return p[0] - 128.0;  // 8-bit PCM is unsigned
    uint32_t u = 0;
    for (uint16_t i = 0; i < layout.bytes; ++i)
        u |= static_cast<uint32_t>(p[i]) << (8 * i);
    const unsigned shift = 32 - 8 * layout.bytes;  // sign-extends through the top byte
    // For 24 bits, FF FF FF becomes 0xFFFFFF00, which is -256, and dividing by 256 gives -1.
    // Scales differ between formats, but ToneShare is a ratio, so they cancel out.
    return static_cast<int32_t>(u << shift) / static_cast<double>(1u << shift);
}

// One channel over a stretch from the middle of the data.
std::vector<double> Channel(const WavFile& wav, const SampleLayout& layout, uint16_t channel) {
    const size_t frames = wav.data.size() / layout.blockAlign;
    const size_t n = std::min<size_t>(static_cast<size_t>(layout.rate * kStretchSeconds), frames);
    const size_t first = (frames - n) / 2;
    std::vector<double> values(n);
    for (size_t i = 0; i < n; ++i)
        values[i] = SampleAt(
            wav.data.data() + (first + i) * layout.blockAlign + channel * layout.bytes, layout);
    return values;
}

// The share of the values' energy that a tone of the given frequency holds (a Goertzel filter
// at it): near 1 for that tone alone, within about 2 Hz over a tenth of a second; near 0 for
// silence or another tone; about a half for it mixed equally with another.
double ToneShare(const std::vector<double>& values, uint32_t rate, double frequency) {
    double energy = 0;
    for (double v : values)
        energy += v * v;
    if (energy == 0)
        return 0;
    const double coefficient = 2 * std::cos(2 * kPi * frequency / rate);
    double s1 = 0, s2 = 0;
    for (double v : values) {
        const double s0 = v + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // A tone of amplitude A over N samples gives a power near N²A²/4 and an energy near NA²/2; the
    // factor N/2 brings their ratio to 1.
    return (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / (energy * values.size() / 2);
}

}  // namespace

// An empty result means that every channel passed.
std::vector<std::string> ToneMismatches(const WavFile& wav, const std::vector<int>& expected) {
    SampleLayout layout;
    if (wav.fmt.size() < 16 || !ReadLayout(wav.fmt, &layout))
        return {"a sample format not read here"};
    // Equal counts keep expected[c] in range below.
    if (size_t{layout.channels} != expected.size())
        return {std::to_string(layout.channels) + " channels, expected " +
                std::to_string(expected.size())};
    std::vector<std::string> wrong;
    for (uint16_t c = 0; c < layout.channels; ++c) {
        const std::vector<double> values = Channel(wav, layout, c);
        const double share = ToneShare(values, layout.rate, expected[c]);
        if (share >= kLeastShare)
            continue;
        int strongest = 0;
        double most = -1;
        // This search only serves the message. A tenth of a second resolves about 10 Hz, so steps
        // of 5 Hz do not skip a tone; silence is reported as 50 Hz with 0 %.
        for (int f = 50; f < 4000; f += 5) {
            const double s = ToneShare(values, layout.rate, f);
            if (s > most) {
                most = s;
                strongest = f;
            }
        }
        char text[160];
        std::snprintf(text, sizeof text,
                      "channel %u: %d Hz holds %.0f %% of the energy; %d Hz holds %.0f %%",
                      static_cast<unsigned>(c), expected[c], share * 100, strongest, most * 100);
        wrong.emplace_back(text);
    }
    return wrong;
}
