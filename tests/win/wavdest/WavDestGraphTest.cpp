// The registered WAV writer in Wine's real graphs: decoded audio of each sample format into
// it and through Wine's File Writer, every file read back independently, compared sample for
// sample with the audio that reached the writer and with the clip's own samples, and heard
// for each channel's own tone (the clips have one per channel, see make-audio-media); and a
// stream stopped in the middle and run again, with the file read while it is written.
#include <gtest/gtest.h>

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

TEST(WavDestGraph, StoppedMidStreamTheFileIsTrueAndRunningAgainRewritesIt) {
    ComScope com;
    OutputFile out(L"wavdest_stop.wav");
    WavGraph graph;
    // With the graph's clock: the file grows as the 2 s tone would play.
    ASSERT_EQ(S_OK, graph.Build(MediaPathW("audio/s16-stereo.wav"), out.Path(), true));
    ASSERT_EQ(S_OK, graph.Run());
    constexpr uint32_t kQuarterSecond = 44100 * 4 / 4;
    WavFile wav;
    for (const DWORD start = GetTickCount(); GetTickCount() - start < 10000;) {
        wav = ReadWavFile(out.Path());
        if (wav.error.empty()) {
            ASSERT_TRUE(StatesNoMoreThanItHolds(wav))
                << "RIFF " << wav.riffSize << ", data " << wav.dataSize << " at " << wav.dataOffset
                << ", file " << wav.fileSize;
            if (wav.dataSize >= kQuarterSecond)
                break;
        }
        Sleep(20);
    }
    ASSERT_GE(wav.dataSize, kQuarterSecond) << "the file did not grow";
    ASSERT_EQ(S_OK, graph.Stop());
    wav = ReadWavFile(out.Path());
    ASSERT_EQ(wav.error, "");
    EXPECT_TRUE(IsComplete(wav));
    EXPECT_LT(wav.dataSize, 2u * 44100 * 4) << "the stream went by faster than it plays";
    const WavFile source = ReadWavFile(MediaPathW("audio/s16-stereo.wav"));
    ASSERT_EQ(source.error, "");
    ASSERT_LE(wav.data.size(), source.data.size());
    EXPECT_TRUE(std::equal(wav.data.begin(), wav.data.end(), source.data.begin()))
        << "the first part of the file differs from the clip's";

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
