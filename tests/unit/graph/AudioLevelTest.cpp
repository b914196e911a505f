/*
 * Pins the audio level ladder: stepping a level by a tenth between 0 and 1, and turning a level
 * into volume and balance numbers. The float rounding left by repeated steps is part of the
 * expected results.
 */
#include "graph/AudioLevel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct Rung {
    float level;
    std::int32_t volume;
    std::int32_t balance;
};

// What five single-precision steps of 0.1f down from 0.5 leave behind.
float FiveStepsDownFromHalf() {
    float level = 0.5f;
    for (int i = 0; i < 5; ++i)
        level = StepAudioLevel(level, false);
    return level;
}

// Between the ends, the table agrees with 1000 * log10(level) for volume and 1000 * log10(level /
// (1 - level)) for balance, cut toward zero: 0.2 gives -698 and -602.
TEST(AudioLevelLadder, EachRungGivesItsVolumeAndBalance) {
    const Rung rungs[] = {
        {0.0f, -10000, -10000}, {FiveStepsDownFromHalf(), -7823, -7823},
        {0.1f, -999, -954},     {0.2f, -698, -602},
        {0.3f, -522, -367},     {0.4f, -397, -176},
        {0.5f, -301, 0},        {0.6f, -221, 176},
        {0.7f, -154, 367},      {0.8f, -96, 602},
        {0.9f, -45, 954},       {1.0f, 0, 10000},
    };
    for (const Rung& r : rungs) {
        EXPECT_EQ(VolumeForLevel(r.level), r.volume) << "level " << r.level;
        EXPECT_EQ(BalanceForLevel(r.level), r.balance) << "level " << r.level;
    }
}

// The fifth step leaves a tiny positive level, hence -7823 rather than -10000. The sixth would
// pass below zero and is held at 0, where the seventh stays.
TEST(AudioLevelStep, StepsDownFromHalfKeepTheFloatRemainderThenStopAtSilence) {
    const std::vector<std::int32_t> expected = {-397, -522, -698, -999, -7823, -10000, -10000};
    float level = 0.5f;
    std::vector<std::int32_t> volumes;
    for (size_t i = 0; i < expected.size(); ++i) {
        level = StepAudioLevel(level, false);
        volumes.push_back(VolumeForLevel(level));
    }
    EXPECT_EQ(volumes, expected);
    EXPECT_GT(FiveStepsDownFromHalf(), 1e-8f);
    EXPECT_LT(FiveStepsDownFromHalf(), 2e-8f);
    EXPECT_EQ(level, 0.0f);
}

TEST(AudioLevelStep, FiveStepsUpFromHalfReachExactlyOneAndStayThere) {
    float level = 0.5f;
    for (int i = 0; i < 5; ++i)
        level = StepAudioLevel(level, true);
    EXPECT_EQ(level, 1.0f);
    EXPECT_EQ(StepAudioLevel(level, true), 1.0f);
    EXPECT_EQ(VolumeForLevel(level), 0);
    EXPECT_EQ(BalanceForLevel(level), 10000);
}

}  // namespace
