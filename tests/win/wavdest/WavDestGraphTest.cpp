// The registered WAV writer in Wine's real graphs: decoded audio of each sample format into
// it and through Wine's File Writer, every file read back independently, compared sample for
// sample with the audio that reached the writer and with the clip's own samples, and heard
// for each channel's own tone (the clips have one per channel, see make-audio-media); and a
// stream paused, stopped in the middle and run again, with the file read while it is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/win/app/ComScope.h"
#include "tests/win/support/Media.h"
#include "tests/win/wavdest/WavFile.h"
#include "tests/win/wavdest/WavGraph.h"

namespace {

constexpr long kEndBoundMs = 30000;

uint16_t Get16(const std::vector<BYTE>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
uint32_t Get32(const std::vector<BYTE>& b, size_t at) {
    return Get16(b, at) | (static_cast<uint32_t>(Get16(b, at + 2)) << 16);
}

// A file of this test's own in the working folder, gone before and after.
class OutputFile {
public:
    explicit OutputFile(const wchar_t* name) {
        wchar_t folder[MAX_PATH];
        GetCurrentDirectoryW(MAX_PATH, folder);
        m_path = std::wstring(folder) + L"\\" + name;
        DeleteFileW(m_path.c_str());
    }
    ~OutputFile() { DeleteFileW(m_path.c_str()); }
    const std::wstring& Path() const { return m_path; }

private:
    std::wstring m_path;
};

TEST(WavDestGraph, EachFormatReachesTheFileSampleForSample) {
    const struct {
        const char* clip;
        uint16_t tag, channels;
        uint32_t rate;
        uint16_t bits;
        uint32_t dataBytes;
        std::vector<int> tones;  // hertz, one per channel in the file's order
    } cases[] = {
        {"audio/u8-mono.wav", 1, 1, 8000, 8, 8000, {440}},
        {"audio/s16-stereo.wav", 1, 2, 44100, 16, 2 * 44100 * 4, {440, 660}},
        {"audio/s24-stereo.wav", 1, 2, 48000, 24, 48000 * 6, {440, 660}},
        {"audio/s32-stereo.wav", 1, 2, 48000, 32, 48000 * 8, {440, 660}},
        {"audio/f32-stereo.wav", 0xFFFE, 2, 48000, 32, 48000 * 8, {440, 660}},
        {"audio/s16-6ch.wav", 0xFFFE, 6, 48000, 16, 48000 * 12, {440, 660, 550, 110, 330, 880}},
    };
    ComScope com;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip);
        OutputFile out(L"wavdest_formats.wav");
        std::vector<BYTE> received, format;
        {
            WavGraph graph;
            ASSERT_EQ(S_OK, graph.Build(MediaPathW(c.clip), out.Path(), false));
            format = graph.InputFormat();
            ASSERT_EQ(S_OK, graph.Run());
            ASSERT_TRUE(graph.WaitForEnd(kEndBoundMs));
            graph.Release();
            received = graph.tap.Bytes();
        }
        const WavFile wav = ReadWavFile(out.Path());
        ASSERT_EQ(wav.error, "");
        EXPECT_TRUE(IsComplete(wav))
            << "RIFF " << wav.riffSize << ", data " << wav.dataSize << ", file " << wav.fileSize;
        // The format as the decoder gave it, and the one the clip was made in.
        ASSERT_GE(format.size(), 16u);
        ASSERT_GE(wav.fmt.size(), 16u);
        EXPECT_EQ(std::vector<BYTE>(wav.fmt.begin(), wav.fmt.begin() + 16),
                  std::vector<BYTE>(format.begin(), format.begin() + 16));
        if (wav.fmt.size() == 40) {
            EXPECT_EQ(wav.fmt, std::vector<BYTE>(format.begin(), format.begin() + 40));
        }
        EXPECT_EQ(Get16(wav.fmt, 0), c.tag);
        EXPECT_EQ(Get16(wav.fmt, 2), c.channels);
        EXPECT_EQ(Get32(wav.fmt, 4), c.rate);
        EXPECT_EQ(Get16(wav.fmt, 14), c.bits);
        EXPECT_EQ(wav.dataSize, c.dataBytes);
        EXPECT_TRUE(wav.data == received)
            << "the file's data differ from the audio received (" << wav.data.size() << " and "
            << received.size() << " bytes)";
        const WavFile source = ReadWavFile(MediaPathW(c.clip));
        ASSERT_EQ(source.error, "");
        EXPECT_TRUE(wav.data == source.data) << "the file's data differ from the clip's samples";
        EXPECT_EQ(ToneMismatches(wav, c.tones), std::vector<std::string>{});
    }
}

// At most the bytes that the clip's time since start covers, and one sample more: a sample
// goes at its start time, and the clock starts no earlier than Run was called. The time is
// read after the file, so a slow reader only widens the bound.
constexpr uint32_t kStereo16PerSecond = 44100 * 4;
uint64_t PlayedSince(DWORD start) {
    constexpr uint64_t kOneSampleAndMore = kStereo16PerSecond / 10;
    return uint64_t{GetTickCount() - start} * kStereo16PerSecond / 1000 + kOneSampleAndMore;
}

TEST(WavDestGraph, StoppedMidStreamTheFileIsTrueAndRunningAgainRewritesIt) {
    ComScope com;
    OutputFile out(L"wavdest_stop.wav");
    const WavFile source = ReadWavFile(MediaPathW("audio/s16-stereo.wav"));
    ASSERT_EQ(source.error, "");
    WavGraph graph;
    // With the graph's clock: the file grows as the 2 s tone would play.
    ASSERT_EQ(S_OK, graph.Build(MediaPathW("audio/s16-stereo.wav"), out.Path(), true));
    // Paused, the File Writer has emptied the file, and no sample is due: an empty WAV file.
    ASSERT_EQ(S_OK, graph.Pause(kEndBoundMs));
    WavFile wav = ReadWavFile(out.Path());
    ASSERT_EQ(wav.error, "");
    EXPECT_TRUE(IsComplete(wav));
    EXPECT_EQ(wav.dataSize, 0u);

    // The stop has to come before the clip's end; should this thread have been held off for
    // the clip's whole length (a loaded machine), it runs again.
    constexpr uint32_t kQuarterSecond = kStereo16PerSecond / 4;
    for (int attempt = 1;; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        const DWORD start = GetTickCount();
        ASSERT_EQ(S_OK, graph.Run());
        for (;;) {
            wav = ReadWavFile(out.Path());
            ASSERT_EQ(wav.error, "");
            ASSERT_TRUE(StatesNoMoreThanItHolds(wav))
                << "RIFF " << wav.riffSize << ", data " << wav.dataSize << " at " << wav.dataOffset
                << ", file " << wav.fileSize;
            ASSERT_LE(wav.dataSize, PlayedSince(start)) << "the stream goes faster than it plays";
            if (wav.dataSize >= kQuarterSecond)
                break;
            ASSERT_LT(GetTickCount() - start, 10000u) << "the file did not grow";
            Sleep(20);
        }
        ASSERT_EQ(S_OK, graph.Stop());
        wav = ReadWavFile(out.Path());
        ASSERT_EQ(wav.error, "");
        EXPECT_TRUE(IsComplete(wav));
        EXPECT_LE(wav.dataSize, PlayedSince(start)) << "the stream went faster than it plays";
        ASSERT_LE(wav.data.size(), source.data.size());
        EXPECT_TRUE(std::equal(wav.data.begin(), wav.data.end(), source.data.begin()))
            << "the first part of the file differs from the clip's";
        if (wav.data.size() < source.data.size())
            break;
        ASSERT_LT(attempt, 3) << "the clip always went by before the stop";
    }

    // A stream stopped in the middle has not ended: the end waited for is this run's, and
    // the file holds all of it.
    graph.tap.Clear();
    ASSERT_EQ(S_OK, graph.Run());
    ASSERT_TRUE(graph.WaitForEnd(kEndBoundMs));
    ASSERT_EQ(S_OK, graph.Stop());
    wav = ReadWavFile(out.Path());
    ASSERT_EQ(wav.error, "");
    EXPECT_TRUE(IsComplete(wav));
    EXPECT_GT(wav.dataSize, 0u);
    EXPECT_TRUE(wav.data == graph.tap.Bytes()) << "the second run's file holds other audio";
    graph.Release();
}

}  // namespace
