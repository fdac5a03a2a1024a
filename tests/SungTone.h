#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// A synthetic sung note: a fundamental with a vibrato and a falling series of harmonics,
// optionally with staggered harmonic phases and a little breath noise.
struct SungTone
{
    double fundamentalHz = 329.63;
    double vibratoHz = 5.0;
    double vibratoCents = 15.0;
    int harmonics = 6;
    float amplitude = 0.3f;        // peak of the harmonic sum when all phases align
    bool staggeredPhases = false;  // harmonic h starts at phase h, so the peaks do not line up
    float noiseLevel = 0.0f;       // peak-to-peak of uniform noise added on top
    std::uint32_t noiseSeed = 1;

    std::vector<float> render (double sampleRate, double seconds) const
    {
        const auto length = (size_t) (seconds * sampleRate);
        std::vector<float> out (length);
        const double twoPi = 2.0 * 3.14159265358979323846;
        double phase = 0.0;
        std::uint32_t noise = noiseSeed;

        double normaliser = 0.0;
        for (int h = 1; h <= harmonics; ++h)
            normaliser += 1.0 / h;

        for (size_t n = 0; n < length; ++n)
        {
            const double t = (double) n / sampleRate;
            const double cents = vibratoCents * std::sin (twoPi * vibratoHz * t);
            phase += twoPi * fundamentalHz * std::pow (2.0, cents / 1200.0) / sampleRate;

            double sum = 0.0;
            for (int h = 1; h <= harmonics; ++h)
                sum += std::sin (h * phase + (staggeredPhases ? h : 0)) / h;

            noise = noise * 1664525u + 1013904223u;
            const double uniform = (double) (noise >> 8) / (double) (1u << 24) - 0.5;

            out[n] = (float) (amplitude * sum / normaliser + noiseLevel * uniform);
        }

        return out;
    }
};
