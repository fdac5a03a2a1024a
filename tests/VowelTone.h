#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

// A sung vowel made by additive synthesis: a sawtooth source (harmonic h at 1/h) through
// a cascade of two-pole resonances, so every harmonic takes the vocal tract's gain at its
// own instantaneous frequency. Keeps the fundamental's phase, in cycles, for analysis.
struct VowelTone
{
    struct Resonance
    {
        double centreHz;
        double bandwidthHz;
    };

    double fundamentalHz = 220.0;
    double vibratoCents = 0.0;
    double vibratoHz = 5.5;
    std::vector<Resonance> resonances { { 730.0, 80.0 }, { 1090.0, 90.0 }, { 2440.0, 120.0 } };  // /a/; empty: bare sawtooth
    double peak = 0.5;           // the rendered signal's sample peak
    double silenceSeconds = 0.0; // before the note
    double attackSeconds = 0.0;  // linear rise; 0 with decaySeconds 0: a steady tone from the start
    double decaySeconds = 0.0;   // exponential time constant after the attack; 0: sustained
    double halfOrderDb = 0.0;    // below 0: lines at the half orders too (a rough voice's subharmonics), this much below
                                 // the sawtooth's level there

    struct Rendered
    {
        std::vector<float> samples;
        std::vector<double> cycles;  // the fundamental's phase at every sample
    };

    double tractGain (double f) const
    {
        double gain = 1.0;
        for (const auto& r : resonances)
        {
            const double x = f / r.centreHz;
            gain /= std::sqrt ((1.0 - x * x) * (1.0 - x * x) + (f * r.bandwidthHz / (r.centreHz * r.centreHz)) * (f * r.bandwidthHz / (r.centreHz * r.centreHz)));
        }
        return gain;
    }

    Rendered render (double rate, double seconds) const
    {
        constexpr double twoPi = 6.283185307179586;
        const auto length = static_cast<size_t> (seconds * rate);
        const auto start = static_cast<size_t> (silenceSeconds * rate);
        Rendered out { std::vector<float> (length, 0.0f), std::vector<double> (length, 0.0) };

        std::vector<double> sum (length, 0.0);
        double cycles = 0.0;
        for (size_t n = start; n < length; ++n)
        {
            const double t = double (n - start) / rate;
            const double f = fundamentalHz * std::pow (2.0, vibratoCents / 1200.0 * std::sin (twoPi * vibratoHz * t));
            out.cycles[n] = cycles;
            const int harmonics = static_cast<int> (0.45 * rate / f);
            double s = 0.0;
            for (int h = 1; h <= harmonics; ++h)
                s += tractGain (h * f) / h * std::sin (twoPi * h * cycles + 0.3 * h * h);
            if (halfOrderDb < 0.0)
                for (int h = 0; h < harmonics; ++h)
                {
                    const double order = h + 0.5;
                    s += std::pow (10.0, halfOrderDb / 20.0) * tractGain (order * f) / order * std::sin (twoPi * order * cycles + 0.7 * h);
                }
            double envelope = 1.0;
            if (attackSeconds > 0.0 || decaySeconds > 0.0)
                envelope = t < attackSeconds ? t / attackSeconds
                                             : (decaySeconds > 0.0 ? std::exp (-(t - attackSeconds) / decaySeconds) : 1.0);
            sum[n] = s * envelope;
            cycles += f / rate;
        }

        double largest = 1.0e-30;
        for (double s : sum)
            largest = std::max (largest, std::abs (s));
        for (size_t n = 0; n < length; ++n)
            out.samples[n] = static_cast<float> (sum[n] * peak / largest);
        return out;
    }
};
