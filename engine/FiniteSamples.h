#pragma once

#include <cmath>

// A NaN or an infinity (a damaged file, an upstream plug-in that blew up) would poison
// every shifter and delay line it reached, for good; it counts as silence instead.
inline float finiteOrSilence (float sample) { return std::isfinite (sample) ? sample : 0.0f; }
