#pragma once

#include <cmath>

// Beyond this level (120 dB above full scale) a sample is no audio at all, but a NaN, an
// infinity or a value near the float limit (a damaged file, an upstream plug-in that blew
// up) would overflow a shifter's spectrum, poison the delay lines for good and fool the
// dead-channel rule. Such a sample counts as silence.
constexpr float loudestUsableSample = 1.0e6f;

inline float usableOrSilence (float sample)
{
    return std::abs (sample) <= loudestUsableSample ? sample : 0.0f;  // false for NaN too
}
