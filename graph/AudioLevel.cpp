#include "graph/AudioLevel.h"

#include <cmath>

namespace {

constexpr float kStep = 0.1f;

// Keeps the logarithm finite at level 0: the ladder bottoms out at -100 dB.
double Floor()
{
    return std::pow(10.0, -10.0);
}

double Decibels(float level)
{
    const double f = Floor();
    return std::log10((1.0 - f) * level + f) * 10.0;
}

}  // namespace

float StepAudioLevel(float level, bool up)
{
    const float next = level + (up ? kStep : -kStep);
    if (next < 0.0f)
        return 0.0f;
    if (next > 1.0f)
        return 1.0f;
    return next;
}

std::int32_t VolumeForLevel(float level)
{
    return static_cast<std::int32_t>(Decibels(level) * 100.0);
}

std::int32_t BalanceForLevel(float level)
{
    const float right = 1.0f - level;
    return static_cast<std::int32_t>((Decibels(level) - Decibels(right)) * 100.0);
}
