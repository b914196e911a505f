// An independent reader of WAV files for the tests: the chunks as the file states them,
// whether those statements agree with what the file holds, and whether its sound is the tone
// expected on each channel.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct WavFile {
    std::string error;  // empty when the RIFF structure reads
    uint64_t fileSize = 0;
    uint32_t riffSize = 0;
    std::vector<BYTE> fmt;  // the fmt chunk's body
    bool hasFact = false;
    uint32_t factFrames = 0;
    uint64_t dataOffset = 0;  // of the first data byte
    uint32_t dataSize = 0;    // as stated
    std::vector<BYTE> data;   // the data bytes present, at most dataSize
};

// bytes: the file's first bytes (all of it, or a prefix); fileSize: the file's length.
WavFile ParseWav(const std::vector<BYTE>& bytes, uint64_t fileSize);
// Reads a file that a file writer may still hold open. An unreadable file has an error.
WavFile ReadWavFile(const std::wstring& path);

// The sizes agree with the length exactly: a finished file (data, then its pad byte if odd).
bool IsComplete(const WavFile& wav);
// No size states more than the file holds: true at any moment of a file being written.
bool StatesNoMoreThanItHolds(const WavFile& wav);
// What is wrong with the sound against one expected tone per channel (hertz), in words: the
// channel count, a sample format not read here, and each channel whose tone holds less than
// 90 % of its energy over a tenth of a second from the middle of the data (silence, another
// tone, two channels mixed), with the frequency that holds the most. Empty when every channel
// carries its own tone. Reads 8-, 16-, 24- and 32-bit PCM and 32-bit float.
std::vector<std::string> ToneMismatches(const WavFile& wav, const std::vector<int>& expected);
