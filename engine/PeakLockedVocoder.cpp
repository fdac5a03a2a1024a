#include "engine/PeakLockedVocoder.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586;

double wrapPhase (double phase) { return phase - twoPi * std::floor (phase / twoPi + 0.5); }

// Peaks quieter than this relative to the frame's loudest bin are not partials.
constexpr float peakFloor = 1.0e-5f;
// The envelope's log spectrum is floored this far below the loudest bin (-80 dB).
constexpr float envelopeFloor = 1.0e-4f;
// Formant correction never boosts a bin by more than this (natural log, +24 dB).
constexpr float maxLogBoost = 2.76f;

// Hann window main lobe at an offset of d bins, relative to its centre.
float hannLobe (float d)
{
    d = std::min (std::abs (d), 0.5f);
    if (d < 1.0e-4f)
        return 1.0f;
    const float x = 3.14159265f * d;
    return std::sin (x) / (x * (1.0f - d * d));
}
}

PeakLockedVocoder::PeakLockedVocoder (int fftSize, int hopSamples)
    : size (fftSize),
      bins (fftSize / 2 + 1),
      hop (hopSamples),
      fft (fftSize),
      envelope (fftSize / 2 + 1),
      expectedAdvance (static_cast<size_t> (bins)),
      magnitude (static_cast<size_t> (bins)),
      logMagnitude (static_cast<size_t> (bins)),
      previousRe (static_cast<size_t> (bins)),
      previousIm (static_cast<size_t> (bins)),
      outputRe (static_cast<size_t> (bins)),
      outputIm (static_cast<size_t> (bins)),
      peaks (static_cast<size_t> (bins)),
      peakBins (static_cast<size_t> (bins)),
      peakLevels (static_cast<size_t> (bins))
{
    for (int k = 0; k < bins; ++k)
        expectedAdvance[static_cast<size_t> (k)] = wrapPhase (twoPi * k * hop / size);
}

void PeakLockedVocoder::reset()
{
    std::fill (previousRe.begin(), previousRe.end(), 0.0f);
    std::fill (previousIm.begin(), previousIm.end(), 0.0f);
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
    findPeaks (withEnvelope);
    if (withEnvelope)
        envelope.analyse (logMagnitude.data(), peakBins.data(), peakLevels.data(), peakCount);
    placePeaks (settings.map);
    keepSpectrum();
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

void PeakLockedVocoder::findPeaks (bool withLevels)
{
    const float* m = magnitude.data();
    const float loudest = *std::max_element (magnitude.begin(), magnitude.end());
    const float threshold = std::max (loudest * peakFloor, 1.0e-9f);

    if (withLevels)
    {
        const float floor = std::max (loudest * envelopeFloor, 1.0e-9f);
        for (int k = 0; k < bins; ++k)
            logMagnitude[static_cast<size_t> (k)] = std::log (std::max (m[k], floor));
    }

    const fftwf_complex* spectrum = fft.spectrum();
    peakCount = 0;
    for (int k = 2; k < bins - 2; ++k)
    {
        const float v = m[k];
        if (v <= threshold || v <= m[k - 1] || v < m[k + 1] || v <= m[k - 2] || v < m[k + 2])
            continue;

        // Two separate angles, not the angle of the product: after silence both previous
        // phases are zero, so the output phase still starts equal to the input phase.
        const double advance = std::atan2 (spectrum[k][1], spectrum[k][0])
                               - std::atan2 (previousIm[static_cast<size_t> (k)], previousRe[static_cast<size_t> (k)]);
        const double deviation = wrapPhase (advance - expectedAdvance[static_cast<size_t> (k)]);
        const double inputBin = k + deviation * size / (twoPi * hop);

        auto& peak = peaks[static_cast<size_t> (peakCount)];
        peak.bin = k;
        peak.inputBin = inputBin;
        peakBins[static_cast<size_t> (peakCount)] = k;
        if (withLevels)
            peakLevels[static_cast<size_t> (peakCount)] = logMagnitude[static_cast<size_t> (k)]
                                                          - std::log (hannLobe (static_cast<float> (inputBin - k)));
        ++peakCount;
    }
}

void PeakLockedVocoder::placePeaks (const FrequencyMap& map)
{
    const fftwf_complex* spectrum = fft.spectrum();
    const double nyquist = bins - 1;
    int kept = 0;
    for (int p = 0; p < peakCount; ++p)
    {
        auto& peak = peaks[static_cast<size_t> (p)];
        peak.outputBin = map.forward (peak.inputBin);
        if (peak.outputBin >= nyquist || peak.outputBin < 0.0)
            continue;

        // The previous output phase where the peak bin lands, advanced by the new frequency.
        const auto landing = static_cast<size_t> (std::clamp (peak.bin + std::lround (peak.outputBin - peak.inputBin), 0L, long (bins) - 1));
        const double phase = std::atan2 (outputIm[landing], outputRe[landing])
                             + wrapPhase (twoPi * hop / size * peak.outputBin);
        const auto re = spectrum[peak.bin][0], im = spectrum[peak.bin][1];
        const float m = magnitude[static_cast<size_t> (peak.bin)];
        const float c = static_cast<float> (std::cos (phase)), s = static_cast<float> (std::sin (phase));
        peak.rotationRe = (c * re + s * im) / m;
        peak.rotationIm = (s * re - c * im) / m;
        peaks[static_cast<size_t> (kept++)] = peak;
    }
    peakCount = kept;
}

void PeakLockedVocoder::keepSpectrum()
{
    const fftwf_complex* spectrum = fft.spectrum();
    for (int k = 0; k < bins; ++k)
    {
        previousRe[static_cast<size_t> (k)] = spectrum[k][0];
        previousIm[static_cast<size_t> (k)] = spectrum[k][1];
    }
}

void PeakLockedVocoder::synthesise (const ShiftSettings& settings, bool withEnvelope)
{
    const fftwf_complex* spectrum = fft.spectrum();
    const float formantScale = 1.0f / settings.formantFactor;
    const float lastBin = static_cast<float> (bins - 1);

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
            end = std::clamp (static_cast<int> (std::ceil (0.5 * (peak.outputBin + peaks[static_cast<size_t> (p) + 1].outputBin))), start, bins);
        const auto ownedFrom = static_cast<float> (p > 0 ? 0.5 * (peaks[static_cast<size_t> (p) - 1].inputBin + peak.inputBin) : 0.0);
        const auto ownedTo = static_cast<float> (p + 1 < peakCount ? 0.5 * (peak.inputBin + peaks[static_cast<size_t> (p) + 1].inputBin) : lastBin);

        const auto shift = static_cast<float> (peak.outputBin - peak.inputBin);
        for (int j = start; j < end; ++j)
        {
            float source = static_cast<float> (j) - shift;
            if (source < ownedFrom || source > ownedTo)
                source = static_cast<float> (settings.map.inverse (j));
            if (source < 0.0f || source > lastBin)
            {
                outputRe[static_cast<size_t> (j)] = 0.0f;
                outputIm[static_cast<size_t> (j)] = 0.0f;
                continue;
            }

            const auto below = std::min (static_cast<int> (source), bins - 2);
            const float fraction = source - static_cast<float> (below);
            const int nearest = fraction < 0.5f ? below : below + 1;
            float amplitude = magnitude[static_cast<size_t> (below)]
                              + fraction * (magnitude[static_cast<size_t> (below) + 1] - magnitude[static_cast<size_t> (below)]);

            if (withEnvelope)
            {
                const float target = static_cast<float> (j) * formantScale;
                const float wanted = settings.compensatePitch ? envelope.at (target)
                                                              : envelope.at (static_cast<float> (settings.map.inverse (target)));
                amplitude *= std::exp (std::min (wanted - envelope.at (source), maxLogBoost));
            }

            const float m = magnitude[static_cast<size_t> (nearest)];
            const float gain = m > 0.0f ? amplitude / m : 0.0f;
            const float re = spectrum[nearest][0] * gain, im = spectrum[nearest][1] * gain;
            outputRe[static_cast<size_t> (j)] = re * peak.rotationRe - im * peak.rotationIm;
            outputIm[static_cast<size_t> (j)] = re * peak.rotationIm + im * peak.rotationRe;
        }
        start = end;
    }

    std::fill (outputRe.begin() + start, outputRe.end(), 0.0f);
    std::fill (outputIm.begin() + start, outputIm.end(), 0.0f);
}
