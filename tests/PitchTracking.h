#pragma once

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

// Pitch of a voice frame by frame, and how much of a shifted voice sounds in tune.
namespace pitchtrack
{
using Signal = std::vector<float>;

// YIN on 30 ms at the given centre; 0 when the frame is not clearly periodic.
inline double pitchAt (const Signal& y, size_t centre, double rate)
{
    const int window = static_cast<int> (0.03 * rate), minLag = static_cast<int> (rate / 600.0), maxLag = static_cast<int> (rate / 60.0);
    const long first = long (centre) - (window + maxLag) / 2;
    if (first < 0 || size_t (first) + size_t (window + maxLag) + 1 >= y.size())
        return 0.0;
    const float* x = y.data() + first;
    std::vector<double> d (static_cast<size_t> (maxLag + 2), 0.0);
    double running = 0.0;
    d[0] = 1.0;
    for (int tau = 1; tau <= maxLag + 1; ++tau)
    {
        double sum = 0.0;
        for (int k = 0; k < window; ++k)
            sum += (double (x[k]) - x[k + tau]) * (double (x[k]) - x[k + tau]);
        running += sum;
        d[static_cast<size_t> (tau)] = running > 0.0 ? sum * tau / running : 1.0;
    }
    for (int tau = minLag; tau < maxLag; ++tau)
        if (d[static_cast<size_t> (tau)] < 0.15)
        {
            while (tau + 1 < maxLag && d[static_cast<size_t> (tau) + 1] < d[static_cast<size_t> (tau)])
                ++tau;
            const double a = d[static_cast<size_t> (tau) - 1], b = d[static_cast<size_t> (tau)], c = d[static_cast<size_t> (tau) + 1];
            const double den = a + c - 2.0 * b;
            return rate / (tau + (std::abs (den) > 1.0e-12 ? 0.5 * (a - c) / den : 0.0));
        }
    return 0.0;
}

// Share (%) of the voiced frames (10 ms apart, above -40 dB of the input's peak) whose
// output pitch, `latency` samples later, is within +-25 cents of the input's times the
// ratio, and the number of voiced frames.
inline std::pair<double, int> inTuneShare (const Signal& input, const Signal& output, double ratio, double rate, size_t latency)
{
    float loudest = 0.0f;
    for (float s : input)
        loudest = std::max (loudest, std::abs (s));
    const auto half = static_cast<size_t> (0.01 * rate);
    int voiced = 0, inTune = 0;
    for (size_t centre = static_cast<size_t> (0.02 * rate); centre + latency < input.size(); centre += half)
    {
        double energy = 0.0;
        for (size_t n = centre - half; n < centre + half; ++n)
            energy += double (input[n]) * input[n];
        if (std::sqrt (energy / double (2 * half)) < 0.01 * loudest)
            continue;
        const double f = pitchAt (input, centre, rate);
        if (f <= 0.0)
            continue;
        ++voiced;
        const double g = pitchAt (output, centre + latency, rate);
        if (g > 0.0 && std::abs (1200.0 * std::log2 (g / (f * ratio))) <= 25.0)
            ++inTune;
    }
    return { 100.0 * inTune / std::max (voiced, 1), voiced };
}
}
