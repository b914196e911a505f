#include "graph/AudioLevel.h"

#include <cmath>

// The ladder's ends depend on every product and logarithm being rounded to double: x87
// registers keep excess precision up to the truncation and turn -10000 and 10000 into -9999
// and 9999. The i686 build compiles this file for SSE arithmetic (graph/CMakeLists.txt).
#if defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ != 0
#error "AudioLevel.cpp needs double arithmetic without excess precision (-msse2 -mfpmath=sse)"
#endif

namespace {

constexpr float kStep = 0.1f;

// Keeps the logarithm finite at level 0: the ladder bottoms out at -100 dB.
double Floor() { return std::pow(10.0, -10.0); }

double Decibels(float level) {
    const double f = Floor();
    return std::log10((1.0 - f) * level + f) * 10.0;
}

}  // namespace

float StepAudioLevel(float level, bool up) {
    const float next = level + (up ? kStep : -kStep);
    if (next < 0.0f)
        return 0.0f;
    if (next > 1.0f)
        return 1.0f;
    return next;
}

std::int32_t VolumeForLevel(float level) {
    return static_cast<std::int32_t>(Decibels(level) * 100.0);
}

std::int32_t BalanceForLevel(float level) {
    const float right = 1.0f - level;
    return static_cast<std::int32_t>((Decibels(level) - Decibels(right)) * 100.0);
}
