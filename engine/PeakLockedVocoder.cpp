#include "engine/PeakLockedVocoder.h"

#include "engine/BinIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double twoPi = 6.283185307179586;

double wrapPhase (double phase) { return phase - twoPi * std::floor (phase / twoPi + 0.5); }

// The angle of (x, y) to within 4e-7 radians, about the precision of a float angle, at a fraction
// of the library's cost: folded into the first octant and below tan(pi/8), where seven
// terms of the arctangent's series suffice.
float phaseOf (float x, float y)
{
    constexpr float quarterPi = 0.785398163f, halfPi = 1.570796327f, pi = 3.141592654f;
    constexpr float tanEighthPi = 0.414213562f;
    const float ax = std::abs (x), ay = std::abs (y);
    const float larger = std::max (ax, ay);
    if (larger == 0.0f)
        return 0.0f;

    float t = std::min (ax, ay) / larger, base = 0.0f;
    if (t > tanEighthPi)
    {
        t = (t - 1.0f) / (t + 1.0f);
        base = quarterPi;
    }
    const float t2 = t * t;
    const float series = t * (1.0f + t2 * (-1.0f / 3.0f + t2 * (1.0f / 5.0f + t2 * (-1.0f / 7.0f + t2 * (1.0f / 9.0f
                              + t2 * (-1.0f / 11.0f + t2 * (1.0f / 13.0f)))))));
    float angle = base + series;
    if (ay > ax)
        angle = halfPi - angle;
    if (x < 0.0f)
        angle = pi - angle;
    return y < 0.0f ? -angle : angle;
}

// Peaks quieter than this relative to the frame's loudest bin are not partials (-120 dB).
constexpr float peakFloor = 1.0e-6f;
// A peak's neighbours are read no lower than this share of the peak threshold.
constexpr float logNeighbourFloor = 1.0e-6f;
// The envelope's log spectrum is floored this far below the loudest bin (-120 dB).
constexpr float envelopeFloor = 1.0e-6f;
// Formant correction never boosts a bin by more than this (natural log, +80 dB). An
// octave down the upper formants are rebuilt from partials at twice their frequency,
// which a vowel holds tens of dB lower; the envelope follows the partials' tops, so it
// asks for no more than the spectrum itself shows.
constexpr float maxLogBoost = 9.21f;

// A partial is followed to the previous frame's nearest peak when that lies within this
// many bins plus a share of the bin number (a glide of about 6 % per hop), and was no
// more than this many times quieter; otherwise it starts afresh.
constexpr int maxGlideBins = 2;
constexpr int glideDivisor = 16;
constexpr float onsetRise = 8.0f;

// A steady Hann-windowed partial puts this many times its peak bin's energy (when it is
// centred on a bin) into the bins around it, wherever it falls between bins.
constexpr float lobeEnergy = 1.5f;
// Bins counted on the open side of the first and the last peak.
constexpr int lobeBins = 4;
}

PeakLockedVocoder::PeakLockedVocoder (int fftSize, int hopSamples)
    : size (fftSize),
      bins (fftSize / 2 + 1),
      hop (hopSamples),
      fft (fftSize),
      envelope (fftSize / 2 + 1),
      magnitude (static_cast<size_t> (bins)),
      logMagnitude (static_cast<size_t> (bins)),
      outputRe (static_cast<size_t> (bins)),
      outputIm (static_cast<size_t> (bins)),
      peaks (static_cast<size_t> (bins)),
      earlierPeaks (static_cast<size_t> (bins)),
      earlierMagnitudes (static_cast<size_t> (bins)),
      peakBins (static_cast<size_t> (bins)),
      peakLevels (static_cast<size_t> (bins))
{
}

void PeakLockedVocoder::reset()
{
    earlierCount = 0;
    envelope.forget();
    std::fill (outputRe.begin(), outputRe.end(), 0.0f);
    std::fill (outputIm.begin(), outputIm.end(), 0.0f);
}

void PeakLockedVocoder::process (const float* frame, float* result, const ShiftSettings& settings)
{
    const int half = size / 2;
    float* time = fft.time();
    std::copy (frame + half, frame + size, time);
    std::copy (frame, frame + half, time + (size - half));
    fft.forward();

    const bool withEnvelope = settings.needsEnvelope();
    analyse();
    if (withEnvelope)
        takeLogs();
    else
        logFloor = std::numeric_limits<float>::infinity();
    findPeaks();
    followPeaks();
    if (withEnvelope)
    {
        measureLevels();
        envelope.analyse (logMagnitude.data(), peakBins.data(), peakLevels.data(), peakCount);
    }
    else
        envelope.forget();
    placePeaks (settings.map);
    synthesise (settings, withEnvelope);

    fftwf_complex* spectrum = fft.spectrum();
    for (int k = 0; k < bins; ++k)
    {
        spectrum[k][0] = outputRe[static_cast<size_t> (k)];
        spectrum[k][1] = outputIm[static_cast<size_t> (k)];
    }
    fft.inverse();
    std::copy (time + (size - half), time + size, result);
    std::copy (time, time + (size - half), result + half);
}

void PeakLockedVocoder::analyse()
{
    const fftwf_complex* spectrum = fft.spectrum();
    for (int k = 0; k < bins; ++k)
        magnitude[static_cast<size_t> (k)] = std::sqrt (spectrum[k][0] * spectrum[k][0] + spectrum[k][1] * spectrum[k][1]);
}

void PeakLockedVocoder::findPeaks()
{
    const float* m = magnitude.data();
    const float loudest = *std::max_element (magnitude.begin(), magnitude.end());
    const float threshold = std::max (loudest * peakFloor, 1.0e-9f);

    const fftwf_complex* spectrum = fft.spectrum();
    peakCount = 0;
    for (int k = 2; k < bins - 2; ++k)
    {
        const float v = m[k];
        if (v <= threshold || v <= m[k - 1] || v < m[k + 1] || v <= m[k - 2] || v < m[k + 2])
            continue;

        // Where the partial lies between bins, from the log magnitudes around it; the
        // phase history refines this for partials that were there before. A neighbour
        // can be exactly zero: its log is floored so the estimate stays a number.
        // The envelope's log spectrum, where taken, already holds the same logs above its floor.
        const auto logOf = [this, m, threshold] (int bin) {
            return double (m[bin] >= logFloor ? logMagnitude[static_cast<size_t> (bin)]
                                              : std::log (std::max (m[bin], threshold * logNeighbourFloor)));
        };
        const double below = logOf (k - 1), at = logOf (k), above = logOf (k + 1);
        const double curvature = below - 2.0 * at + above;
        auto& peak = peaks[static_cast<size_t> (peakCount)];
        peak.bin = k;
        peak.inputPhase = phaseOf (spectrum[k][0], spectrum[k][1]);
        peak.inputBin = k + (curvature < 0.0 ? std::clamp (0.5 * (below - above) / curvature, -0.5, 0.5) : 0.0);
        peak.averageBin = peak.inputBin;
        peakBins[static_cast<size_t> (peakCount)] = k;
        ++peakCount;
    }
}

void PeakLockedVocoder::followPeaks()
{
    int nearest = 0;
    for (int p = 0; p < peakCount; ++p)
    {
        auto& peak = peaks[static_cast<size_t> (p)];
        while (nearest + 1 < earlierCount
               && std::abs (earlierPeaks[static_cast<size_t> (nearest) + 1].bin - peak.bin)
                      <= std::abs (earlierPeaks[static_cast<size_t> (nearest)].bin - peak.bin))
            ++nearest;

        peak.earlier = -1;
        if (nearest >= earlierCount)
            continue;
        const auto& earlier = earlierPeaks[static_cast<size_t> (nearest)];
        if (std::abs (earlier.bin - peak.bin) > maxGlideBins + peak.bin / glideDivisor
            || earlierMagnitudes[static_cast<size_t> (nearest)] * onsetRise < magnitude[static_cast<size_t> (peak.bin)])
            continue;

        // A followed partial's mean frequency over the hop is its phase advance, unwrapped
        // next to the average of its two positions. That mean lags the frame's centre by
        // half a hop; on a glide (speech moves tens of semitones a second) the lag would
        // put the shifted pitch behind, so the frequency at the centre is extrapolated
        // from the last two means.
        peak.earlier = nearest;
        const double advance = (peak.inputPhase - earlier.inputPhase) / twoPi;
        const double turns = 0.5 * (peak.bin + earlier.bin) * hop / size;
        peak.averageBin = (advance + std::round (turns - advance)) * size / hop;
        peak.inputBin = peak.averageBin + 0.5 * (peak.averageBin - earlier.averageBin);

        // A partial lies within its peak's main lobe; an estimate outside it is a wrong match.
        peak.inputBin = std::clamp (peak.inputBin, peak.bin - 2.0, peak.bin + 2.0);
    }
}

void PeakLockedVocoder::takeLogs()
{
    const float loudest = *std::max_element (magnitude.begin(), magnitude.end());
    logFloor = std::max (loudest * envelopeFloor, 1.0e-9f);
    for (int k = 0; k < bins; ++k)
        logMagnitude[static_cast<size_t> (k)] = std::log (std::max (magnitude[static_cast<size_t> (k)], logFloor));
}

void PeakLockedVocoder::measureLevels()
{
    const float floor = logFloor;

    // A partial's level from the energy of the bins nearer to it than to its neighbours:
    // its peak bin alone reads low by where the partial falls between two bins and by how
    // far a glide has spread it, and the envelope would tremble with a vibrato.
    for (int p = 0; p < peakCount; ++p)
    {
        const int bin = peaks[static_cast<size_t> (p)].bin;
        const int from = p > 0 ? (peaks[static_cast<size_t> (p) - 1].bin + bin + 1) / 2 : std::max (0, bin - lobeBins);
        const int to = p + 1 < peakCount ? (bin + peaks[static_cast<size_t> (p) + 1].bin) / 2 : std::min (bins - 1, bin + lobeBins);
        float energy = 0.0f;
        for (int k = from; k <= to; ++k)
            energy += magnitude[static_cast<size_t> (k)] * magnitude[static_cast<size_t> (k)];
        peakLevels[static_cast<size_t> (p)] = 0.5f * std::log (std::max (energy / lobeEnergy, floor * floor));
    }
}

void PeakLockedVocoder::placePeaks (const FrequencyMap& map)
{
    const double nyquist = bins - 1;
    int kept = 0;
    for (int p = 0; p < peakCount; ++p)
    {
        auto peak = peaks[static_cast<size_t> (p)];
        peak.outputBin = map.forward (peak.inputBin);
        if (! (peak.outputBin >= 0.0 && peak.outputBin < nyquist))  // false for NaN too
            continue;

        peak.outputPhase = peak.earlier >= 0 ? wrapPhase (earlierPeaks[static_cast<size_t> (peak.earlier)].outputPhase
                                                          + twoPi * hop / size * map.forward (peak.averageBin))
                                             : peak.inputPhase;
        // The rotation is applied in float; its angle needs no more.
        const auto turn = static_cast<float> (peak.outputPhase - peak.inputPhase);
        peak.rotationRe = std::cos (turn);
        peak.rotationIm = std::sin (turn);
        peaks[static_cast<size_t> (kept++)] = peak;
    }
    peakCount = kept;

    for (int p = 0; p < peakCount; ++p)
    {
        earlierPeaks[static_cast<size_t> (p)] = peaks[static_cast<size_t> (p)];
        earlierMagnitudes[static_cast<size_t> (p)] = magnitude[static_cast<size_t> (peaks[static_cast<size_t> (p)].bin)];
    }
    earlierCount = peakCount;
}

void PeakLockedVocoder::synthesise (const ShiftSettings& settings, bool withEnvelope)
{
    const fftwf_complex* spectrum = fft.spectrum();
    const float formantScale = 1.0f / settings.formantFactor;
    const float lastBin = static_cast<float> (bins - 1);

    // The formant correction for what lies at input bin `source` and sounds at output bin
    // `destination`. Lines below the fundamental (a rough voice's subharmonics, noise) take
    // the fundamental's correction: the envelope says nothing about them.
    const auto fundamental = static_cast<float> (envelope.fundamental());
    const auto formantGain = [&] (float source, float destination) {
        const bool belowVoice = source < fundamental;
        const float from = belowVoice ? fundamental : source;
        const float target = (belowVoice ? static_cast<float> (settings.map.forward (fundamental)) : destination) * formantScale;
        const float wanted = settings.compensatePitch ? envelope.at (target)
                                                      : envelope.at (static_cast<float> (settings.map.inverse (target)));
        return std::exp (std::min (wanted - envelope.at (from), maxLogBoost));
    };

    // Each peak owns the output bins nearer to it than to its neighbours' output positions,
    // and carries over only the input bins nearer to it than to its neighbours: when the
    // ratio spreads the partials apart, moving more of the input with it would copy the
    // neighbouring partials in between the new harmonics. The bins left over come from
    // where the map takes them in the input, which holds the noise and little else.
    int start = 0;
    for (int p = 0; p < peakCount; ++p)
    {
        const auto& peak = peaks[static_cast<size_t> (p)];
        int end = bins;
        if (p + 1 < peakCount)
            end = std::max (start, binAtOrBelow (std::ceil (0.5 * (peak.outputBin + peaks[static_cast<size_t> (p) + 1].outputBin)), bins));
        const auto ownedFrom = static_cast<float> (p > 0 ? 0.5 * (peaks[static_cast<size_t> (p) - 1].inputBin + peak.inputBin) : 0.0);
        const auto ownedTo = static_cast<float> (p + 1 < peakCount ? 0.5 * (peak.inputBin + peaks[static_cast<size_t> (p) + 1].inputBin) : lastBin);

        // Those bins, though, would also repeat the skirts of the peak's own lobe, which
        // a glide widens over a long frame, as a rough hiss between the harmonics. They
        // take no more than the valley beside the peak, and the less, the more the peak
        // stands out of it: noise, whose peaks barely do, keeps its level.
        const float top = magnitude[static_cast<size_t> (peak.bin)];
        const auto valleyAt = [&] (float bin) {
            const float valley = magnitude[static_cast<size_t> (nearestBin (bin, bins - 1))];
            return top > 0.0f ? valley * std::sqrt (valley / top) : 0.0f;
        };
        const float lowValley = p > 0 ? valleyAt (ownedFrom) : std::numeric_limits<float>::max();
        const float highValley = p + 1 < peakCount ? valleyAt (ownedTo) : std::numeric_limits<float>::max();

        // The partial's own bins all take the correction at the partial: one that varied
        // over its lobe would tilt the lobe and pull the heard pitch off the moved one.
        const float partialGain = withEnvelope ? formantGain (static_cast<float> (peak.inputBin), static_cast<float> (peak.outputBin)) : 1.0f;

        const auto shift = static_cast<float> (peak.outputBin - peak.inputBin);
        for (int j = start; j < end; ++j)
        {
            float source = static_cast<float> (j) - shift;
            float ceiling = std::numeric_limits<float>::max();
            float gain = partialGain;
            if (source < ownedFrom || source > ownedTo)
            {
                source = static_cast<float> (settings.map.inverse (j));
                ceiling = j < peak.outputBin ? lowValley : highValley;
                if (withEnvelope)
                    gain = formantGain (source, static_cast<float> (j));
            }
            if (! (source >= 0.0f && source <= lastBin))  // true for NaN too
            {
                outputRe[static_cast<size_t> (j)] = 0.0f;
                outputIm[static_cast<size_t> (j)] = 0.0f;
                continue;
            }

            const int below = binAtOrBelow (source, bins - 2);
            const float fraction = source - static_cast<float> (below);
            const int nearest = fraction < 0.5f ? below : below + 1;
            const float amplitude = gain * std::min (ceiling, magnitude[static_cast<size_t> (below)]
                                                                 + fraction * (magnitude[static_cast<size_t> (below) + 1] - magnitude[static_cast<size_t> (below)]));

            // The input bin's phase as a unit phasor, then the amplitude: the amplitude over
            // a tiny magnitude would overflow.
            const float m = magnitude[static_cast<size_t> (nearest)];
            const float re = m > 0.0f ? spectrum[nearest][0] / m * amplitude : 0.0f;
            const float im = m > 0.0f ? spectrum[nearest][1] / m * amplitude : 0.0f;
            outputRe[static_cast<size_t> (j)] = re * peak.rotationRe - im * peak.rotationIm;
            outputIm[static_cast<size_t> (j)] = re * peak.rotationIm + im * peak.rotationRe;
        }
        start = end;
    }

    std::fill (outputRe.begin() + start, outputRe.end(), 0.0f);
    std::fill (outputIm.begin() + start, outputIm.end(), 0.0f);
}
