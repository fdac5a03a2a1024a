#pragma once

#include <cmath>

// The shifter's frequency map, in any unit (the shifter uses FFT bins). Below the
// tonality limit frequencies are scaled by the ratio; above it they move by the offset
// the limit itself moves by, so the top end keeps its timbre and the map stays
// continuous and monotonic.
struct FrequencyMap
{
    double ratio = 1.0;
    double limit = 0.0;  // 0 = no limit

    // The limit is taken between the input and output sides: limit / sqrt (ratio).
    static FrequencyMap withTonalityLimit (double ratio, double tonalityLimit)
    {
        return { ratio, tonalityLimit > 0.0 ? tonalityLimit / std::sqrt (ratio) : 0.0 };
    }

    bool isIdentity() const { return ratio == 1.0; }

    double forward (double f) const
    {
        if (limit <= 0.0 || f < limit)
            return f * ratio;
        return f + (ratio - 1.0) * limit;
    }

    double inverse (double g) const
    {
        if (limit <= 0.0 || g < limit * ratio)
            return g / ratio;
        return g - (ratio - 1.0) * limit;
    }
};
