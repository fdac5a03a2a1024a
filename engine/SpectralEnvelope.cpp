#include "engine/SpectralEnvelope.h"

#include <algorithm>
#include <cmath>

namespace
{
// Quefrency search range for the pitch period, as fractions of the FFT length: a
// harmonic spacing of 6 to 120 bins (about 50 Hz to 1 kHz for a 0.12 s window).
constexpr int longestPeriodDivisor = 6;
constexpr int shortestPeriodDivisor = 120;

// The period is taken as half the highest peak's when the cepstrum near that half stands
// at least this share of the peak's height; searched this many quefrency steps around it.
constexpr float octaveShare = 0.5f;
constexpr int octaveSearch = 2;

// Cepstral peak height (natural log units) above which a frame counts as voiced.
constexpr float voicedThreshold = 0.08f;

// Without a pitch the lifter ends at this fraction of the FFT length (3 ms at 0.12 s).
constexpr int unvoicedCutoffDivisor = 40;

// A peak is dropped when a louder one lies within this part of the harmonic spacing.
constexpr float prominenceSpan = 0.75f;

// The lowest partial no more than this far below the loudest one (natural log, 30 dB) is
// taken as the voice's fundamental; quieter peaks below it are noise.
constexpr float fundamentalDepth = 3.45f;

// The previous frame's share of each envelope (30 ms frames: a time constant of about
// 100 ms, slower than a vibrato moves the partials). On a fast glide, as speech has, a
// frame's partials smear over the long frame and its envelope wavers; a correction that
// changed so from frame to frame would weigh the overlapping frames of a partial unevenly
// and pull its heard pitch.
constexpr float carriedOver = 0.75f;
}

SpectralEnvelope::SpectralEnvelope (int bins)
    : lastBin (bins - 1),
      fftSize (2 * (bins - 1)),
      transform (bins),
      keptBins (static_cast<size_t> (bins)),
      keptLevels (static_cast<size_t> (bins)),
      envelope (static_cast<size_t> (bins))
{
}

void SpectralEnvelope::analyse (const float* logMagnitude, const int* peakBins, const float* peakLevels, int peakCount)
{
    if (peakCount == 0)
    {
        fundamentalBin = 0;
        take (logMagnitude);
        return;
    }

    const int period = findPitchPeriod (logMagnitude);
    const float spacing = period > 0 ? static_cast<float> (fftSize) / static_cast<float> (period) : 0.0f;
    fundamentalBin = joinProminentPeaks (peakBins, peakLevels, peakCount, spacing);
    smooth (period);
}

int SpectralEnvelope::findPitchPeriod (const float* logMagnitude)
{
    std::copy (logMagnitude, logMagnitude + lastBin + 1, transform.input());
    transform.run();
    const float* cepstrum = transform.output();

    const int first = std::max (2, fftSize / shortestPeriodDivisor);
    const int last = std::min (lastBin, fftSize / longestPeriodDivisor);
    int best = first;
    for (int q = first + 1; q <= last; ++q)
        if (cepstrum[q] > cepstrum[best])
            best = q;

    // Subharmonics (creak, fry, a rough or synthetic voice) alternate the levels between
    // the harmonics, which raises the cepstrum most at twice the true period. The
    // harmonics still repeat at the period itself: a clear peak near half the best one is
    // the period, and the lines between the harmonics it spans are no partials of their own.
    while (best / 2 - octaveSearch >= first)
    {
        int half = best / 2 - octaveSearch;
        for (int q = half + 1; q <= best / 2 + octaveSearch; ++q)
            if (cepstrum[q] > cepstrum[half])
                half = q;
        if (cepstrum[half] < octaveShare * cepstrum[best])
            break;
        best = half;
    }

    const float height = cepstrum[best] / static_cast<float> (fftSize);
    return height > voicedThreshold ? best : 0;
}

int SpectralEnvelope::joinProminentPeaks (const int* peakBins, const float* peakLevels, int peakCount, float spacing)
{
    const float span = prominenceSpan * spacing;
    int kept = 0;
    int low = 0;
    for (int p = 0; p < peakCount; ++p)
    {
        const auto position = static_cast<float> (peakBins[p]);
        while (static_cast<float> (peakBins[low]) < position - span)
            ++low;

        bool prominent = true;
        for (int q = low; q < peakCount && static_cast<float> (peakBins[q]) <= position + span; ++q)
            if (peakLevels[q] > peakLevels[p])
            {
                prominent = false;
                break;
            }

        if (prominent)
        {
            keptBins[static_cast<size_t> (kept)] = peakBins[p];
            keptLevels[static_cast<size_t> (kept)] = peakLevels[p];
            ++kept;
        }
    }

    float* joined = transform.input();
    std::fill (joined, joined + keptBins[0], keptLevels[0]);
    // A cubic through the peaks (Catmull-Rom) rather than straight lines: a formant that
    // lies between two harmonics peaks between them instead of at the louder one.
    for (int p = 0; p + 1 < kept; ++p)
    {
        const auto at = [&] (int i) { return keptLevels[static_cast<size_t> (std::clamp (i, 0, kept - 1))]; };
        const float p0 = at (p - 1), p1 = at (p), p2 = at (p + 1), p3 = at (p + 2);
        const int from = keptBins[static_cast<size_t> (p)];
        const int to = keptBins[static_cast<size_t> (p) + 1];
        for (int k = from; k < to; ++k)
        {
            const float t = static_cast<float> (k - from) / static_cast<float> (to - from);
            joined[k] = p1 + 0.5f * t * ((p2 - p0) + t * ((2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) + t * (3.0f * (p1 - p2) + p3 - p0)));
        }
    }
    std::fill (joined + keptBins[static_cast<size_t> (kept) - 1], joined + lastBin + 1, keptLevels[static_cast<size_t> (kept) - 1]);

    const float loudest = *std::max_element (keptLevels.begin(), keptLevels.begin() + kept);
    int lowest = 0;
    while (keptLevels[static_cast<size_t> (lowest)] < loudest - fundamentalDepth)
        ++lowest;
    return keptBins[static_cast<size_t> (lowest)];
}

void SpectralEnvelope::smooth (int period)
{
    transform.run();

    // Raised-cosine lifter from half the period to the period: the harmonic ripple
    // left between the joined peaks sits at the period and its multiples.
    const int end = std::min (lastBin, period > 0 ? period : fftSize / unvoicedCutoffDivisor);
    const int start = end / 2;
    const float scale = 1.0f / static_cast<float> (fftSize);
    const float* cepstrum = transform.output();
    float* liftered = transform.input();
    for (int q = 0; q <= lastBin; ++q)
    {
        float weight = 0.0f;
        if (q <= start)
            weight = 1.0f;
        else if (q < end)
            weight = 0.5f + 0.5f * std::cos (3.14159265f * static_cast<float> (q - start) / static_cast<float> (end - start));
        liftered[q] = cepstrum[q] * weight * scale;
    }

    transform.run();
    take (transform.output());
}

void SpectralEnvelope::take (const float* fresh)
{
    for (int k = 0; k <= lastBin; ++k)
    {
        const float level = fresh[std::max (k, fundamentalBin)];
        envelope[static_cast<size_t> (k)] = hasEarlier ? carriedOver * envelope[static_cast<size_t> (k)] + (1.0f - carriedOver) * level : level;
    }
    hasEarlier = true;
}
