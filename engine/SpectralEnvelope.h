#pragma once

#include "engine/BinIndex.h"
#include "engine/FftwTransforms.h"

#include <vector>

// Smooth log-magnitude envelope of one analysis frame, for formant handling.
// The spectral peaks are first joined into an upper envelope (only peaks that stand
// above their neighbours within most of a harmonic spacing, so it runs over the
// harmonics, not through the valleys between them), which is then cepstrally smoothed
// with a lifter below the pitch period. The period comes from the frame's cepstrum.
// Nothing of a voice lies below its fundamental: there the envelope holds the
// fundamental's level, so that a partial moved down is not cut by the smoothing's
// roll-off or by noise below the voice, and a correction there is the fundamental's.
// Each envelope carries a share of the previous frame's, so it moves as the vocal tract
// does rather than jittering as partials glide over the bins.
class SpectralEnvelope
{
public:
    explicit SpectralEnvelope (int bins);

    // logMagnitude: natural log of |X| per bin. Peaks ascend by bin; levels are the
    // peaks' log amplitudes (corrected for where the partial falls between bins).
    void analyse (const float* logMagnitude, const int* peakBins, const float* peakLevels, int peakCount);

    // The latest frame's fundamental, in bins (0 when it had no partials).
    int fundamental() const { return fundamentalBin; }

    // The next envelope stands on its own, without the previous frame's share.
    void forget() { hasEarlier = false; }

    // Natural-log envelope at a fractional bin, held constant past the ends (and at the
    // first bin for a NaN, so that no position indexes outside it).
    float at (float bin) const
    {
        if (! (bin > 0.0f))
            return envelope[0];
        if (bin >= static_cast<float> (lastBin))
            return envelope[static_cast<size_t> (lastBin)];
        const int i = binAtOrBelow (bin, lastBin - 1);
        const float f = bin - static_cast<float> (i);
        return envelope[static_cast<size_t> (i)] + f * (envelope[static_cast<size_t> (i) + 1] - envelope[static_cast<size_t> (i)]);
    }

private:
    int findPitchPeriod (const float* logMagnitude);
    // Returns the bin of the fundamental: the lowest joined peak near the loudest's level.
    int joinProminentPeaks (const int* peakBins, const float* peakLevels, int peakCount, float spacing);
    void smooth (int period);
    void take (const float* fresh);

    int lastBin;
    int fftSize;
    CosineTransform transform;
    std::vector<int> keptBins;
    std::vector<float> keptLevels;
    std::vector<float> envelope;
    int fundamentalBin = 0;
    bool hasEarlier = false;
};
