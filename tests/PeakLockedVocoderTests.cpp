#include "engine/PeakLockedVocoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int size = 16;

// Four impulses a quarter frame apart, the centre one the louder: the spectrum is exactly
// 3, 0, 1, 0, 3, 0, 1, 0, 3, so bin 4 is a peak whose neighbours are exactly empty.
std::vector<float> peakBetweenEmptyBins()
{
    std::vector<float> frame (size, 0.0f);
    frame[0] = frame[size / 2] = 1.0f;
    frame[size / 4] = frame[3 * size / 4] = 0.5f;
    return frame;
}

struct EmptyNeighbourCase
{
    const char* name;
    ShiftSettings settings;
};

ShiftSettings withRatio (double ratio, float formantFactor, bool compensatePitch)
{
    ShiftSettings settings;
    settings.map = FrequencyMap { ratio, 0.0 };
    settings.formantFactor = formantFactor;
    settings.compensatePitch = compensatePitch;
    return settings;
}
}

// A peak beside an exactly empty bin once made the partial's position a NaN, which then
// indexed the spectrum far outside it.
TEST (PeakLockedVocoder, APeakBetweenEmptyBinsIsShiftedLikeAnyOther)
{
    const EmptyNeighbourCase cases[] {
        { "ratio 1", withRatio (1.0, 1.0f, false) },
        { "ratio 1.5", withRatio (1.5, 1.0f, false) },
        { "ratio 0.5, formants compensated", withRatio (0.5, 1.0f, true) },
        { "ratio 1.26, formants compensated and raised", withRatio (1.26, 1.16f, true) },
    };

    const auto frame = peakBetweenEmptyBins();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PeakLockedVocoder vocoder (size, size / 4);
        std::vector<float> result (size);
        for (int repeat = 0; repeat < 3; ++repeat)
        {
            vocoder.process (frame.data(), result.data(), c.settings);
            for (int i = 0; i < size; ++i)
                ASSERT_TRUE (std::isfinite (result[(size_t) i])) << "frame " << repeat << " sample " << i;
        }
    }

    // At ratio 1 the frame comes back as it went in (scaled by the size).
    PeakLockedVocoder vocoder (size, size / 4);
    std::vector<float> result (size);
    vocoder.process (frame.data(), result.data(), withRatio (1.0, 1.0f, false));
    for (int i = 0; i < size; ++i)
        EXPECT_NEAR (result[(size_t) i], frame[(size_t) i] * size, 1.0e-4f) << i;
}
