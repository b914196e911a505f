// The audio level behind the volume and balance steps: a value in [0, 1] moved by tenths in
// single precision, and its conversion to the hundredths of a decibel the graph's audio
// interface takes. No platform types, so the host tests check the ladder directly.
#pragma once

#include <cstdint>

// One step of 0.1f up or down, clamped to [0, 1]. The sum is rounded to single precision,
// so levels carry float remainders: five steps down from 0.5 leave about 1.5e-8, not 0.
float StepAudioLevel(float level, bool up);

// 0 (full) down to -10000 (silent), truncated toward zero.
std::int32_t VolumeForLevel(float level);

// -10000 (right channel silent) at level 0 to 10000 (left channel silent) at level 1,
// truncated toward zero; 0 at 0.5.
std::int32_t BalanceForLevel(float level);
