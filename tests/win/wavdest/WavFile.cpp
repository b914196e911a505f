/*
 * Walks the chunks of a WAV file and records what they state beside the bytes really there, so
 * that a test can compare the two. ReadWavFile gathers the bytes and hands them to ParseWav;
 * IsComplete and StatesNoMoreThanItHolds then judge the result, and both reject one whose error is
 * set. The walk ends at the data chunk, so chunks after it are not seen.
 */
#include "tests/win/wavdest/WavFile.h"

#include <algorithm>

namespace {

uint32_t Get32(const std::vector<BYTE>& b, size_t at) {
    // Little-endian: 24 00 00 00 in hex gives 36. The top byte is made unsigned first, as a shift
    // by 24 could otherwise reach the sign bit of an int.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

bool Tag(const std::vector<BYTE>& b, size_t at, const char* tag) {
    return std::equal(tag, tag + 4, b.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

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
            // A data chunk cut short is no error: one that states 1000 bytes with 200 left keeps
            // dataSize 1000 and 200 bytes in data.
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
        // Chunks start at even offsets, so an odd body is followed by a pad byte: size 3 at offset
        // 12 puts the body at 20 and the next chunk at 24.
        at = body + size + size % 2;
    }
    if (wav.fmt.size() < 16)
        wav.error = "no fmt chunk before the data";
    return wav;
}

WavFile ReadWavFile(const std::wstring& path) {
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
    // The length is the count of bytes read, so a file still growing is judged against this one
    // snapshot.
    return ParseWav(bytes, bytes.size());
}

bool IsComplete(const WavFile& wav) {
    // With 3 data bytes at offset 44 the pad makes the file 48 long, and riffSize must be 40.
    return wav.error.empty() && uint64_t{wav.riffSize} + 8 == wav.fileSize &&
           wav.dataOffset + wav.dataSize + wav.dataSize % 2 == wav.fileSize;
}

bool StatesNoMoreThanItHolds(const WavFile& wav) {
    return wav.error.empty() && uint64_t{wav.riffSize} + 8 <= wav.fileSize &&
           wav.dataOffset + wav.dataSize <= wav.fileSize;
}
