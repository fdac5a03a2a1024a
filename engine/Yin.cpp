#include "engine/Yin.h"

#include <cmath>

namespace yin
{
void difference (const float* frame, int window, int maxLag, float* cmnd)
{
    // Eight neighbouring lags at a time, each still summed in order of k: the compiler can
    // keep the eight sums in vector registers, and every lag gets the same value as alone.
    constexpr int lanes = 8;
    int tau = 1;

    for (; tau + lanes - 1 <= maxLag; tau += lanes)
    {
        float sums[lanes] {};

        for (int k = 0; k < window; ++k)
        {
            const float x = frame[k];
            const float* shiftedFrame = frame + k + tau;

            for (int j = 0; j < lanes; ++j)
            {
                const float diff = x - shiftedFrame[j];
                sums[j] += diff * diff;
            }
        }

        for (int j = 0; j < lanes; ++j)
            cmnd[tau + j] = sums[j];
    }

    for (; tau <= maxLag; ++tau)
    {
        float sum = 0.0f;

        for (int k = 0; k < window; ++k)
        {
            const float diff = frame[k] - frame[k + tau];
            sum += diff * diff;
        }

        cmnd[tau] = sum;
    }
}

void normalise (float* cmnd, int maxLag)
{
    cmnd[0] = 1.0f;
    float running = 0.0f;

    for (int tau = 1; tau <= maxLag; ++tau)
    {
        running += cmnd[tau];
        cmnd[tau] = running > 0.0f ? cmnd[tau] * (float) tau / running : 1.0f;
    }
}

float bestLag (const float* cmnd, int minLag, int maxLag)
{
    int tau = minLag;
    while (tau <= maxLag && ! (cmnd[tau] < threshold))
        ++tau;

    // No fall-back to the global minimum: a frame without a clear period is unvoiced.
    if (tau > maxLag)
        return 0.0f;

    while (tau + 1 <= maxLag && cmnd[tau + 1] < cmnd[tau])
        ++tau;

    if (tau <= 1 || tau >= maxLag)
        return (float) tau;

    const float den = cmnd[tau + 1] + cmnd[tau - 1] - 2.0f * cmnd[tau];
    if (! (std::abs ((double) den) > 1e-9))
        return (float) tau;

    return (float) tau + 0.5f * (cmnd[tau - 1] - cmnd[tau + 1]) / den;
}
}
