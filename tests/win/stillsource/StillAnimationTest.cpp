// Animated GIFs through the still-picture source in real graphs of Wine's graph manager: the
// frames composed and sent at their delays over the plays the loop count asks for, seeks to
// any position, endless loops, and GIFs of one frame still.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/win/app/ComScope.h"
#include "tests/win/stillsource/StillGraph.h"

namespace {

constexpr DWORD kFrameWaitMs = 10000;
constexpr REFERENCE_TIME kMs = 10000;

class StillAnimationTest : public ::testing::Test {
protected:
    ComScope com;
};

// What a 320x240 frame shows, quadrant by quadrant (top left, top right, bottom left, bottom
// right, the last one's left half then its right half), each read in its middle: "red",
// "lime", "blue", "white", "grey" (the background), or "other".
std::string Look(const FrameRecorder::Frame& frame) {
    const std::vector<BYTE> picture =
        FrameAsPicture(frame.bytes.data(), frame.bytes.size(), 320, 240, 24);
    auto name = [&](LONG x, LONG y) -> std::string {
        const Rgb p = PixelAt(picture, 320, x, y);
        if (p.r == p.g && p.g == p.b && (p.r == 0xC0 || p.r == 0x80))
            return "grey";
        if (p.r > 200 && p.g > 200 && p.b > 200)
            return "white";
        if (p.r > 200 && p.g < 60 && p.b < 60)
            return "red";
        if (p.g > 200 && p.r < 60 && p.b < 60)
            return "lime";
        if (p.b > 200 && p.r < 60 && p.g < 60)
            return "blue";
        return "other";
    };
    return name(80, 60) + " " + name(240, 60) + " " + name(80, 180) + " " + name(200, 180) + "|" +
           name(280, 180);
}

// walk.gif's four frames as composed (scripts/make-still-pictures): a red screen; lime put on
// the top right; that lime disposed of to the background, blue put on the bottom left; the
// blue disposed of to what was under it, half transparent and half white on the bottom right.
const char* const kWalk[] = {"red red red red|red", "red lime red red|red", "red grey blue red|red",
                             "red grey red red|white"};
const REFERENCE_TIME kWalkStarts[] = {0, 500 * kMs, 900 * kMs, 1500 * kMs};
constexpr REFERENCE_TIME kWalkPlay = 1800 * kMs;

TEST_F(StillAnimationTest, SendsEachFrameAtItsDelayForEveryPlayThenEnds) {
    FrameRecorder recorder;
    StillGraph g;
    ASSERT_EQ(S_OK, g.Build("walk.gif", MEDIASUBTYPE_RGB24, &recorder));
    LONGLONG duration = 0;
    ASSERT_EQ(S_OK, g.seeking->GetDuration(&duration));
    EXPECT_EQ(duration, 3 * kWalkPlay);  // a loop count of 2: three plays
    const DWORD started = GetTickCount();
    ASSERT_HRESULT_SUCCEEDED(g.control->Run());
    ASSERT_TRUE(g.Completes(kFrameWaitMs + 6000));
    // The renderer waits for each frame's time: the stream lasts at least until the last one.
    EXPECT_GE(GetTickCount() - started, 5100u - 100u);
    const std::vector<FrameRecorder::Frame> frames = recorder.All();
    ASSERT_EQ(frames.size(), 12u);
    for (size_t i = 0; i < frames.size(); ++i) {
        const REFERENCE_TIME start =
            static_cast<REFERENCE_TIME>(i / 4) * kWalkPlay + kWalkStarts[i % 4];
        const REFERENCE_TIME stop = i % 4 == 3
                                        ? static_cast<REFERENCE_TIME>(i / 4 + 1) * kWalkPlay
                                        : start - kWalkStarts[i % 4] + kWalkStarts[i % 4 + 1];
        EXPECT_EQ(frames[i].start, start) << "frame " << i;
        EXPECT_EQ(frames[i].stop, stop) << "frame " << i;
        EXPECT_EQ(Look(frames[i]), kWalk[i % 4]) << "frame " << i;
    }
    g.Release();
}

TEST_F(StillAnimationTest, SeeksGoOnFromTheFrameShownThere) {
    const struct {
        LONGLONG position;
        std::vector<const char*> looks;  // the frames sent from there to the end
        REFERENCE_TIME firstStop;        // the first frame's stop, from the segment's start
    } cases[] = {
        // Inside frame 2 of the first play: it, then the rest of the three plays.
        {1000 * kMs,
         {kWalk[2], kWalk[3], kWalk[0], kWalk[1], kWalk[2], kWalk[3], kWalk[0], kWalk[1], kWalk[2],
          kWalk[3]},
         500 * kMs},
        // Inside the last play's first frame.
        {4000 * kMs, {kWalk[0], kWalk[1], kWalk[2], kWalk[3]}, 100 * kMs},
        // The end: the last frame as it stands at the end, then the end of the stream.
        {3 * kWalkPlay, {kWalk[3]}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        FrameRecorder recorder;
        StillGraph g;
        ASSERT_EQ(S_OK, g.Build("walk.gif", MEDIASUBTYPE_RGB24, &recorder));
        g.control->Pause();
        ASSERT_TRUE(recorder.WaitFrames(1, kFrameWaitMs));
        LONGLONG to = c.position;
        ASSERT_EQ(S_OK, g.seeking->SetPositions(&to, AM_SEEKING_AbsolutePositioning, nullptr,
                                                AM_SEEKING_NoPositioning));
        ASSERT_TRUE(recorder.WaitFrames(2, kFrameWaitMs));
        ASSERT_HRESULT_SUCCEEDED(g.control->Run());
        ASSERT_TRUE(g.Completes(kFrameWaitMs));
        std::vector<FrameRecorder::Frame> frames = recorder.All();
        ASSERT_EQ(frames.size(), c.looks.size() + 1);
        frames.erase(frames.begin());  // the frame cued before the seek
        EXPECT_EQ(frames[0].start, 0);
        EXPECT_EQ(frames[0].stop, c.firstStop);
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(Look(frames[i]), c.looks[i]) << "frame " << i;
            if (i > 0) {
                EXPECT_EQ(frames[i].start, frames[i - 1].stop) << "frame " << i;
            }
        }
        g.Release();
    }
}

TEST_F(StillAnimationTest, LoopsForeverWhenTheLoopCountIsZero) {
    // spin.gif: red, lime, blue, 300 ms each; its length is one play.
    FrameRecorder recorder;
    StillGraph g;
    ASSERT_EQ(S_OK, g.Build("spin.gif", MEDIASUBTYPE_RGB24, &recorder));
    LONGLONG duration = 0;
    ASSERT_EQ(S_OK, g.seeking->GetDuration(&duration));
    EXPECT_EQ(duration, 900 * kMs);
    ASSERT_HRESULT_SUCCEEDED(g.control->Run());
    // Past two whole plays and on: the stream does not end at its length.
    ASSERT_TRUE(recorder.WaitFrames(8, kFrameWaitMs));
    EXPECT_FALSE(g.Completes(0));
    const std::vector<FrameRecorder::Frame> frames = recorder.All();
    const char* const colours[] = {"red red red red|red", "lime lime lime lime|lime",
                                   "blue blue blue blue|blue"};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(frames[i].start, static_cast<REFERENCE_TIME>(i) * 300 * kMs) << i;
        EXPECT_EQ(Look(frames[i]), colours[i % 3]) << i;
    }
    // A seek past the length goes to the same place in the play: 2.0 s is 0.2 s into it.
    g.control->Pause();
    EXPECT_EQ(g.Settle(), State_Paused);
    const long before = recorder.Frames();
    LONGLONG to = 2000 * kMs;
    ASSERT_EQ(S_OK, g.seeking->SetPositions(&to, AM_SEEKING_AbsolutePositioning, nullptr,
                                            AM_SEEKING_NoPositioning));
    ASSERT_TRUE(recorder.WaitFrames(before + 1, kFrameWaitMs));
    g.Release();
    const std::vector<FrameRecorder::Frame> after = recorder.All();
    EXPECT_EQ(Look(after[static_cast<size_t>(before)]), colours[0]);
}

TEST_F(StillAnimationTest, PlaysOnceWithoutALoopExtensionAndAOneFrameGifStaysStill) {
    const struct {
        const char* file;
        LONGLONG duration;
        std::vector<REFERENCE_TIME> starts;
    } cases[] = {
        {"once.gif", 400 * kMs, {0, 200 * kMs}},  // two frames of 200 ms, one play
        {"quad.gif", 0, {0}},                     // one frame, looping forever: a still
        {"trans.gif", 0, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        FrameRecorder recorder;
        StillGraph g;
        ASSERT_EQ(S_OK, g.Build(c.file, MEDIASUBTYPE_RGB24, &recorder));
        LONGLONG duration = -1;
        ASSERT_EQ(S_OK, g.seeking->GetDuration(&duration));
        EXPECT_EQ(duration, c.duration);
        ASSERT_HRESULT_SUCCEEDED(g.control->Run());
        ASSERT_TRUE(g.Completes(kFrameWaitMs));
        const std::vector<FrameRecorder::Frame> frames = recorder.All();
        ASSERT_EQ(frames.size(), c.starts.size());
        for (size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ(frames[i].start, c.starts[i]) << i;
        g.Release();
    }
}

}  // namespace
