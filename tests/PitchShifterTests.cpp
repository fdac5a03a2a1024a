#include "engine/PitchShifter.h"
#include "tests/HarmonicAnalysis.h"
#include "tests/PitchTracking.h"
#include "tests/SungTone.h"
#include "tests/VowelTone.h"

#include <fftw3.h>
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <numeric>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;

using Signal = std::vector<float>;

// The harmony voice's configuration: 0.12 s block, 0.03 s interval, 8 kHz tonality limit.
struct Voice
{
    double rate;
    float tonalityLimit;

    explicit Voice (double sampleRate) : rate (sampleRate), tonalityLimit (static_cast<float> (8000.0 / sampleRate)) {}

    int block() const { return static_cast<int> (double (float (rate)) * 0.12); }
    int interval() const { return static_cast<int> (double (float (rate)) * 0.03); }
};

struct Formants
{
    float factor = 1.0f;
    bool compensate = true;
};

// Runs a whole signal through a freshly configured shifter in calls of callSize samples,
// asking ratioAt (time in seconds) for the ratio before every call.
Signal shift (const Signal& input, const Voice& voice, const std::function<double (double)>& ratioAt,
              Formants formants = {}, int callSize = 64)
{
    PitchShifter shifter;
    shifter.configure (1, voice.block(), voice.interval(), false);
    Signal output (input.size());
    for (size_t start = 0; start < input.size(); start += static_cast<size_t> (callSize))
    {
        const int count = static_cast<int> (std::min (input.size() - start, static_cast<size_t> (callSize)));
        shifter.setTransposeFactor (static_cast<float> (ratioAt (double (start) / voice.rate)), voice.tonalityLimit);
        shifter.setFormantFactor (formants.factor, formants.compensate);
        const float* in[] { input.data() + start };
        float* out[] { output.data() + start };
        shifter.process (in, count, out, count);
    }
    return output;
}

std::function<double (double)> constantRatio (double ratio)
{
    return [ratio] (double) { return ratio; };
}

// Sum of the harmonics of f0 with the given amplitude function of frequency.
Signal harmonicTone (double rate, double f0, int harmonics, double seconds, const std::function<double (double)>& amplitude)
{
    Signal signal (static_cast<size_t> (seconds * rate));
    for (int h = 1; h <= harmonics; ++h)
    {
        const double f = f0 * h;
        const double a = amplitude (f);
        const double phase = 0.7 * h * h;  // spread the phases so the waveform has no huge peaks
        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] += static_cast<float> (a * std::sin (2.0 * pi * f * double (i) / rate + phase));
    }
    return signal;
}

// Magnitude of the Hann-windowed DTFT of signal[start, start + length) at frequency f,
// scaled so that a sinusoid of amplitude a gives a.
double toneAmplitude (const Signal& signal, size_t start, size_t length, double f, double rate)
{
    const std::complex<double> step = std::polar (1.0, -2.0 * pi * f / rate);
    std::complex<double> rotor (1.0, 0.0), sum (0.0, 0.0);
    for (size_t i = 0; i < length; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * pi * double (i) / double (length));
        sum += w * double (signal[start + i]) * rotor;
        rotor *= step;
    }
    return 4.0 * std::abs (sum) / double (length);
}

// Frequency of the strongest component in [low, high], by golden-section search.
double peakFrequency (const Signal& signal, size_t start, size_t length, double rate, double low, double high)
{
    const double g = 0.5 * (std::sqrt (5.0) - 1.0);
    double a = low, b = high;
    double c = b - g * (b - a), d = a + g * (b - a);
    double fc = toneAmplitude (signal, start, length, c, rate), fd = toneAmplitude (signal, start, length, d, rate);
    while (b - a > 1.0e-4)
    {
        if (fc > fd)
        {
            b = d; d = c; fd = fc;
            c = b - g * (b - a);
            fc = toneAmplitude (signal, start, length, c, rate);
        }
        else
        {
            a = c; c = d; fc = fd;
            d = a + g * (b - a);
            fd = toneAmplitude (signal, start, length, d, rate);
        }
    }
    return 0.5 * (a + b);
}

double decibels (double amplitude) { return 20.0 * std::log10 (amplitude); }

// Where the measurement window starts: past the latency and the shifter's settling.
size_t steadyStart (const Voice& voice) { return static_cast<size_t> (voice.block() + voice.rate * 0.25); }

//==============================================================================
struct PitchCase
{
    double rate;
    double ratio;
};

class PitchShifterPitch : public testing::TestWithParam<PitchCase> {};

TEST_P (PitchShifterPitch, FundamentalLandsWithinThreeCentsOfTheTarget)
{
    const auto [rate, ratio] = GetParam();
    const Voice voice (rate);
    const auto input = harmonicTone (rate, 220.0, 15, 1.5, [] (double) { return 0.05; });
    const auto output = shift (input, voice, constantRatio (ratio));

    const double target = 220.0 * ratio;
    const auto start = steadyStart (voice);
    const double found = peakFrequency (output, start, output.size() - start, rate, target * 0.98, target * 1.02);
    EXPECT_NEAR (1200.0 * std::log2 (found / target), 0.0, 3.0) << "found " << found << " Hz for " << target << " Hz";
}

std::vector<PitchCase> pitchCases()
{
    std::vector<PitchCase> cases;
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (double semitones : { -12.0, -4.0, 4.0, 7.0, 12.0 })
            cases.push_back ({ rate, std::pow (2.0, semitones / 12.0) });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (RatesAndIntervals, PitchShifterPitch, testing::ValuesIn (pitchCases()));

//==============================================================================
// A sung-like test signal: a harmonic tone with vibrato plus a little noise.
Signal vibratoVoice (double rate, double seconds)
{
    SungTone voice;
    voice.fundamentalHz = 196.0;
    voice.vibratoHz = 5.5;
    voice.vibratoCents = 17.2;   // about 1 % of the frequency
    voice.harmonics = 20;
    voice.amplitude = 1.08f;     // 0.3 / h per harmonic
    voice.staggeredPhases = true;
    voice.noiseLevel = 0.01f;
    voice.noiseSeed = 12345;
    return voice.render (rate, seconds);
}

struct TransparencyCase
{
    double rate;
    int callSize;
    bool compensate;
};

class PitchShifterTransparency : public testing::TestWithParam<TransparencyCase> {};

TEST_P (PitchShifterTransparency, RatioOneReturnsTheInputDelayedByTheLatency)
{
    const auto [rate, callSize, compensate] = GetParam();
    const Voice voice (rate);
    PitchShifter probe;
    probe.configure (1, voice.block(), voice.interval(), false);
    const int latency = probe.inputLatency() + probe.outputLatency();
    ASSERT_LE (latency, voice.block());

    const auto input = vibratoVoice (rate, 1.0);
    const auto output = shift (input, voice, constantRatio (1.0), { 1.0f, compensate }, callSize);

    double signal = 0.0, error = 0.0;
    for (size_t i = steadyStart (voice); i < output.size(); ++i)
    {
        const double expected = input[i - static_cast<size_t> (latency)];
        signal += expected * expected;
        error += (output[i] - expected) * (output[i] - expected);
    }
    EXPECT_GT (10.0 * std::log10 (signal / error), 60.0);
}

INSTANTIATE_TEST_SUITE_P (RatesCallSizesAndFormantModes, PitchShifterTransparency,
                          testing::Values (TransparencyCase { 44100.0, 64, true }, TransparencyCase { 48000.0, 64, true },
                                           TransparencyCase { 96000.0, 64, true }, TransparencyCase { 48000.0, 1, true },
                                           TransparencyCase { 48000.0, 256, false }, TransparencyCase { 48000.0, 97, false }));

//==============================================================================
TEST (PitchShifterStreaming, OutputDoesNotDependOnHowTheInputIsSplitIntoCalls)
{
    const Voice voice (48000.0);
    const auto input = vibratoVoice (voice.rate, 0.6);
    const auto reference = shift (input, voice, constantRatio (1.5), {}, 64);

    for (int callSize : { 1, 13, 128, 256 })
        EXPECT_EQ (shift (input, voice, constantRatio (1.5), {}, callSize), reference) << "call size " << callSize;
}

TEST (PitchShifterStreaming, ResetForgetsEarlierInput)
{
    const Voice voice (48000.0);
    PitchShifter shifter;
    shifter.configure (1, voice.block(), voice.interval(), false);
    shifter.setTransposeFactor (1.26f, voice.tonalityLimit);
    shifter.setFormantFactor (1.16f, true);

    auto input = vibratoVoice (voice.rate, 0.5);
    Signal output (input.size());
    const float* in[] { input.data() };
    float* out[] { output.data() };
    shifter.process (in, static_cast<int> (input.size()), out, static_cast<int> (output.size()));
    ASSERT_GT (*std::max_element (output.begin(), output.end()), 0.01f);

    shifter.reset();
    std::fill (input.begin(), input.end(), 0.0f);
    for (size_t start = 0; start < input.size(); start += 256)
    {
        const int count = static_cast<int> (std::min<size_t> (256, input.size() - start));
        const float* silentIn[] { input.data() + start };
        float* silentOut[] { output.data() + start };
        shifter.process (silentIn, count, silentOut, count);
    }
    EXPECT_TRUE (std::all_of (output.begin(), output.end(), [] (float s) { return s == 0.0f; }));
}

// An earlier first frame moves the frame grid and nothing else: the output is exactly
// that of a plain reset fed the missing part of an interval as silence first, so the
// delay and the sound stay the same.
TEST (PitchShifterStreaming, AnEarlierFirstFrameOnlyMovesTheFrameGrid)
{
    const Voice voice (48000.0);
    const auto input = vibratoVoice (voice.rate, 0.5);
    const auto run = [&] (PitchShifter& shifter, const Signal& signal)
    {
        shifter.setTransposeFactor (1.26f, voice.tonalityLimit);
        shifter.setFormantFactor (1.16f, true);
        Signal output (signal.size());
        for (size_t start = 0; start < signal.size(); start += 64)
        {
            const int count = static_cast<int> (std::min<size_t> (64, signal.size() - start));
            const float* in[] { signal.data() + start };
            float* out[] { output.data() + start };
            shifter.process (in, count, out, count);
        }
        return output;
    };

    for (const int untilFrame : { 1, 333, voice.interval() - 1, voice.interval() })
    {
        SCOPED_TRACE (untilFrame);
        PitchShifter early, plain;
        early.configure (1, voice.block(), voice.interval(), false);
        plain.configure (1, voice.block(), voice.interval(), false);
        early.reset (untilFrame);

        Signal padded (static_cast<size_t> (voice.interval() - untilFrame), 0.0f);
        padded.insert (padded.end(), input.begin(), input.end());
        const auto reference = run (plain, padded);

        EXPECT_EQ (run (early, input), Signal (reference.end() - static_cast<long> (input.size()), reference.end()));
    }
}

//==============================================================================
// Magnitude of a two-pole resonance at f, peak at centre, -3 dB bandwidth about width.
double resonance (double f, double centre, double width)
{
    const double x = (f - centre) / (0.5 * width);
    const double y = (f + centre) / (0.5 * width);
    return 1.0 / std::sqrt ((1.0 + x * x) * (1.0 + y * y) / (1.0 + (2.0 * centre / width) * (2.0 * centre / width)));
}

constexpr double vowelFormants[] { 700.0, 1200.0, 2600.0 };

double vowelEnvelope (double f)
{
    return 0.02 * (resonance (f, 700.0, 160.0) + 0.6 * resonance (f, 1200.0, 180.0) + 0.3 * resonance (f, 2600.0, 240.0));
}

// Peak of the envelope traced by the harmonics of f0 in [low, high]: the loudest
// harmonic, refined by a parabola through its neighbours' levels in dB.
double envelopePeak (const Signal& signal, size_t start, double rate, double f0, double low, double high)
{
    const size_t length = signal.size() - start;
    const auto level = [&] (int h) { return decibels (toneAmplitude (signal, start, length, h * f0, rate)); };
    int best = static_cast<int> (std::ceil (low / f0));
    for (int h = best + 1; h * f0 <= high; ++h)
        if (level (h) > level (best))
            best = h;
    const double below = level (best - 1), at = level (best), above = level (best + 1);
    return f0 * (best + 0.5 * (below - above) / (below - 2.0 * at + above));
}

struct FormantCase
{
    Formants formants;
    double envelopeScale;  // where the output's envelope sits relative to the input's
};

class PitchShifterFormants : public testing::TestWithParam<FormantCase> {};

TEST_P (PitchShifterFormants, EnvelopePeaksSitWhereTheFormantModeSays)
{
    const auto [formants, envelopeScale] = GetParam();
    const Voice voice (48000.0);
    const double f0 = 150.0, ratio = 1.5;
    const auto input = harmonicTone (voice.rate, f0, 46, 1.4, vowelEnvelope);
    const auto output = shift (input, voice, constantRatio (ratio), formants);

    // The reference is the vowel made directly at the new pitch with the scaled envelope:
    // measured through the same harmonics, the estimator's bias cancels.
    const auto reference = harmonicTone (voice.rate, f0 * ratio, 30, 1.4, [scale = envelopeScale] (double f) {
        return vowelEnvelope (f / scale);
    });

    const auto start = steadyStart (voice);
    for (double formant : vowelFormants)
    {
        const double low = formant * envelopeScale * 0.8, high = formant * envelopeScale * 1.2;
        const double expected = envelopePeak (reference, start, voice.rate, f0 * ratio, low, high);
        const double found = envelopePeak (output, start, voice.rate, f0 * ratio, low, high);
        EXPECT_NEAR (found / expected, 1.0, 0.05) << "formant near " << formant << " Hz: expected " << expected
                                                  << " Hz, found " << found << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (CompensationAndFactor, PitchShifterFormants,
                          testing::Values (FormantCase { { 1.0f, true }, 1.0 }, FormantCase { { 1.16f, true }, 1.16 },
                                           FormantCase { { 0.86f, true }, 0.86 }, FormantCase { { 1.0f, false }, 1.5 }));

//==============================================================================
// Share of the energy of signal[start, end) above the cutoff, from averaged Hann-windowed spectra.
double energyAbove (const Signal& signal, size_t start, double rate, double cutoff)
{
    constexpr int size = 4096;
    std::vector<float> frame (size);
    std::vector<fftwf_complex> spectrum (size / 2 + 1);
    const fftwf_plan plan = fftwf_plan_dft_r2c_1d (size, frame.data(), spectrum.data(), FFTW_ESTIMATE);
    double above = 0.0, total = 0.0;
    for (size_t at = start; at + size <= signal.size(); at += size / 2)
    {
        for (int i = 0; i < size; ++i)
            frame[static_cast<size_t> (i)] = signal[at + static_cast<size_t> (i)] * static_cast<float> (0.5 - 0.5 * std::cos (2.0 * pi * i / size));
        fftwf_execute (plan);
        for (int k = 1; k <= size / 2; ++k)
        {
            const double power = double (spectrum[static_cast<size_t> (k)][0]) * spectrum[static_cast<size_t> (k)][0]
                                 + double (spectrum[static_cast<size_t> (k)][1]) * spectrum[static_cast<size_t> (k)][1];
            total += power;
            if (k * rate / size > cutoff)
                above += power;
        }
    }
    fftwf_destroy_plan (plan);
    return above / total;
}

class PitchShifterSmoothness : public testing::TestWithParam<double> {};

TEST_P (PitchShifterSmoothness, RatioChangedOnEveryCallAddsNoClicks)
{
    const Voice voice (GetParam());
    const auto input = harmonicTone (voice.rate, 220.0, 17, 2.0, [] (double f) { return 0.1 / (1.0 + f / 1000.0); });
    const auto vibrato = [] (double t) { return std::pow (2.0, (4.0 + 0.08 * std::sin (2.0 * pi * 5.0 * t)) / 12.0); };
    const auto output = shift (input, voice, vibrato);

    EXPECT_LT (10.0 * std::log10 (energyAbove (output, steadyStart (voice), voice.rate, 10000.0)), -50.0);
}

INSTANTIATE_TEST_SUITE_P (Rates, PitchShifterSmoothness, testing::Values (44100.0, 48000.0));

//==============================================================================
double toneEnvelope (double f) { return 0.05 / std::sqrt (1.0 + (f / 1200.0) * (f / 1200.0)); }

class PitchShifterCoherence : public testing::TestWithParam<double> {};

TEST_P (PitchShifterCoherence, HarmonicsKeepTheirRelativeLevelsThroughout)
{
    const double ratio = GetParam();
    const Voice voice (48000.0);
    const double f0 = 220.0;
    const int harmonics = 15;
    const auto input = harmonicTone (voice.rate, f0, harmonics, 1.5, toneEnvelope);
    const auto output = shift (input, voice, constantRatio (ratio));

    // With compensation each output harmonic takes the input's envelope at its new
    // frequency. Compared in four consecutive windows, so that a level that wanders
    // (phasiness) fails too.
    const size_t window = static_cast<size_t> (0.25 * voice.rate);
    for (size_t start = steadyStart (voice); start + window <= output.size(); start += window)
    {
        std::vector<double> errors;
        for (int h = 1; h <= harmonics; ++h)
        {
            const double f = h * f0 * ratio;
            if (f >= f0 && f <= harmonics * f0)
                errors.push_back (decibels (toneAmplitude (output, start, window, f, voice.rate)) - decibels (toneEnvelope (f)));
        }
        const double offset = std::accumulate (errors.begin(), errors.end(), 0.0) / double (errors.size());
        for (size_t i = 0; i < errors.size(); ++i)
            EXPECT_NEAR (errors[i], offset, 1.0) << "harmonic " << i << " of the window at " << start;
    }
}

INSTANTIATE_TEST_SUITE_P (Intervals, PitchShifterCoherence,
                          testing::Values (std::pow (2.0, -4.0 / 12.0), std::pow (2.0, 4.0 / 12.0), std::pow (2.0, 7.0 / 12.0)));

//==============================================================================
// Where the ratio spreads the partials apart, the bins between them must stay empty: a
// partial that drags its neighbours along puts lines halfway between the new harmonics.
class PitchShifterHarmonicity : public testing::TestWithParam<double> {};

TEST_P (PitchShifterHarmonicity, NothingComesUpBetweenTheShiftedHarmonics)
{
    const double ratio = GetParam();
    const Voice voice (48000.0);
    VowelTone vowel;
    vowel.fundamentalHz = 220.0;
    const auto input = vowel.render (voice.rate, 1.3);
    const auto output = shift (input.samples, voice, constantRatio (ratio));

    const double f0 = 220.0 * ratio;
    const auto latency = static_cast<size_t> (voice.block());
    const auto cycles = harmonic::followFundamental (output, harmonic::shiftedCycles (input.cycles, ratio, latency), voice.rate, f0);
    const auto spectrum = harmonic::orderSpectrum (output, cycles, voice.rate, steadyStart (voice), output.size(), f0);
    const auto found = harmonic::purity (spectrum, static_cast<int> (8000.0 * std::min (1.0, std::sqrt (ratio)) / f0));
    EXPECT_LT (found.offEnergy, -30.0);
    EXPECT_LT (found.strongestLine, -35.0);
}

INSTANTIATE_TEST_SUITE_P (RatiosFromOctaveDownToBeyondOctaveUp, PitchShifterHarmonicity,
                          testing::Values (0.5, 0.8, 1.26, 1.5, 1.8, 1.9, 2.0, 2.1));

//==============================================================================
// An octave down with the formants kept, the output's upper formants come from partials
// at twice their frequency, tens of dB below: the correction must lift them all the way,
// and place a formant that lies between two harmonics between them.
class PitchShifterOctaveDownFormant : public testing::TestWithParam<double> {};

TEST_P (PitchShifterOctaveDownFormant, ThirdFormantStaysWhereTheVowelHasIt)
{
    const double f0 = GetParam();
    const Voice voice (48000.0);
    VowelTone vowel;
    vowel.fundamentalHz = f0;
    const auto input = vowel.render (voice.rate, 1.6);
    const auto output = shift (input.samples, voice, constantRatio (0.5));
    vowel.fundamentalHz = f0 * 0.5;
    const auto reference = vowel.render (voice.rate, 1.6);

    const auto latency = static_cast<size_t> (voice.block());
    const auto cycles = harmonic::followFundamental (output, harmonic::shiftedCycles (input.cycles, 0.5, latency), voice.rate, f0 * 0.5);
    const auto from = steadyStart (voice), to = output.size();
    const auto found = harmonic::formantPeak (output, cycles, from, to, f0 * 0.5, 2100.0, 2800.0, 1500.0);
    const auto expected = harmonic::formantPeak (reference.samples, reference.cycles, from, to, f0 * 0.5, 2100.0, 2800.0, 1500.0);
    EXPECT_NEAR (found.frequency / expected.frequency, 1.0, 0.04) << "found " << found.frequency << " Hz, expected " << expected.frequency << " Hz";
    EXPECT_GT (found.prominence, 2.0);
}

INSTANTIATE_TEST_SUITE_P (HighAndLowVoices, PitchShifterOctaveDownFormant, testing::Values (196.0, 110.0));

//==============================================================================
// On a wide vibrato the upper partials glide several bins per frame; each must keep its
// own phase history, or the overlapping frames beat and its level warbles.
struct WarbleCase
{
    double semitones;
    double limitDb;  // mean change per 10 ms of the levels of partials 1-6
};

void PrintTo (const WarbleCase& c, std::ostream* os) { *os << c.semitones << " semitones"; }

class PitchShifterVibrato : public testing::TestWithParam<WarbleCase> {};

TEST_P (PitchShifterVibrato, PartialLevelsHoldStillThroughAWideVibrato)
{
    const auto [semitones, limitDb] = GetParam();
    const Voice voice (48000.0);
    VowelTone sawtooth;
    sawtooth.fundamentalHz = 220.0;
    sawtooth.vibratoCents = 50.0;
    sawtooth.resonances.clear();
    const auto input = sawtooth.render (voice.rate, 1.6);
    const double ratio = std::pow (2.0, semitones / 12.0);
    const auto output = shift (input.samples, voice, constantRatio (ratio));

    const auto latency = static_cast<size_t> (voice.block());
    const auto cycles = harmonic::followFundamental (output, harmonic::shiftedCycles (input.cycles, ratio, latency), voice.rate, 220.0 * ratio);
    const auto window = static_cast<size_t> (0.04 * voice.rate), step = static_cast<size_t> (0.01 * voice.rate);
    EXPECT_LT (harmonic::levelWarble (output, cycles, steadyStart (voice), output.size(), window, step), limitDb);
}

INSTANTIATE_TEST_SUITE_P (Intervals, PitchShifterVibrato, testing::Values (WarbleCase { 4.0, 0.5 }, WarbleCase { 7.0, 0.8 }));

//==============================================================================
// An onset late in a frame must not be spread back over the frame: a pluck after
// silence sounds only from where it starts.
class PitchShifterAttack : public testing::TestWithParam<double> {};

TEST_P (PitchShifterAttack, NothingIsHeardBeforeAPluck)
{
    const double ratio = std::pow (2.0, GetParam() / 12.0);
    const Voice voice (48000.0);
    VowelTone pluck;
    pluck.fundamentalHz = 220.0;
    pluck.silenceSeconds = 0.4173;  // anywhere in a frame, not on its boundary
    pluck.attackSeconds = 0.002;
    pluck.decaySeconds = 0.35;
    const auto input = pluck.render (voice.rate, 0.8);
    const auto output = shift (input.samples, voice, constantRatio (ratio));

    const auto onset = static_cast<size_t> (pluck.silenceSeconds * voice.rate) + static_cast<size_t> (voice.block());
    const auto ms = [&] (double m) { return static_cast<size_t> (m * voice.rate / 1000.0); };
    double before = 0.0, after = 0.0;
    for (size_t n = onset - ms (60); n < onset - ms (3); ++n)
        before += double (output[n]) * output[n];
    for (size_t n = onset; n < onset + ms (60); ++n)
        after += double (output[n]) * output[n];
    EXPECT_LT (10.0 * std::log10 (before / after), -35.0);
}

INSTANTIATE_TEST_SUITE_P (Intervals, PitchShifterAttack, testing::Values (4.0, 7.0));
//==============================================================================
// A rough voice (creak, fry, a synthetic singer) has lines at the half orders. The formant
// correction must not take them for the harmonics and reshape the harmonics into a comb:
// with the formants kept, every line stands as it does with them moved along.
class PitchShifterRoughVoice : public testing::TestWithParam<double> {};

TEST_P (PitchShifterRoughVoice, CompensationKeepsTheLinesOfTheUncompensatedShift)
{
    const double ratio = GetParam();
    const Voice voice (48000.0);
    VowelTone rough;
    rough.fundamentalHz = 264.0;
    rough.resonances.clear();
    rough.halfOrderDb = -28.0;
    const auto input = rough.render (voice.rate, 1.3);
    const auto latency = static_cast<size_t> (voice.block());
    const auto nominal = harmonic::shiftedCycles (input.cycles, ratio, latency);

    // The lines at orders 1, 0.5 and 1.5 against the 2nd harmonic (dB).
    const auto linesOf = [&] (bool compensate) {
        const auto output = shift (input.samples, voice, constantRatio (ratio), { 1.0f, compensate });
        const auto spectrum = harmonic::orderSpectrum (output, nominal, voice.rate, steadyStart (voice), output.size(), 264.0 * ratio);
        const auto level = [&] (double order) {
            double sum = 0.0;
            for (int b = -2; b <= 2; ++b)
                sum += spectrum.at (order + double (b) / spectrum.binsPerOrder);
            return 10.0 * std::log10 (sum);
        };
        return std::array<double, 3> { level (1.0) - level (2.0), level (0.5) - level (2.0), level (1.5) - level (2.0) };
    };

    const auto kept = linesOf (true), moved = linesOf (false);
    const char* names[] { "fundamental", "order 0.5", "order 1.5" };
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR (kept[i], moved[i], 3.0) << names[i];
}

INSTANTIATE_TEST_SUITE_P (ThirdAndFifthUp, PitchShifterRoughVoice, testing::Values (1.26, 1.5));

//==============================================================================
// Noise far below a voice puts peaks under its fundamental; the formant correction must not
// take them for the envelope there and cut the fundamental an octave down.
TEST (PitchShifterOctaveDown, ANoiseFloorFarBelowTheVoiceLeavesTheFundamentalAlone)
{
    const Voice voice (48000.0);
    VowelTone vowel;
    vowel.fundamentalHz = 196.0;
    const auto input = vowel.render (voice.rate, 1.6);
    double power = 0.0;
    for (float x : input.samples)
        power += double (x) * x;
    const double noiseRms = std::sqrt (power / double (input.samples.size())) * std::pow (10.0, -70.0 / 20.0);
    Signal noisy = input.samples;
    unsigned seed = 19;
    for (auto& x : noisy)
    {
        seed = seed * 1664525u + 1013904223u;
        x += static_cast<float> (noiseRms * std::sqrt (3.0) * (2.0 * (seed / 4294967296.0) - 1.0));
    }

    const auto latency = static_cast<size_t> (voice.block());
    const auto nominal = harmonic::shiftedCycles (input.cycles, 0.5, latency);
    const auto from = steadyStart (voice), to = input.samples.size();
    const auto fundamental = [&] (const Signal& in) {
        const auto out = shift (in, voice, constantRatio (0.5));
        const auto cycles = harmonic::followFundamental (out, nominal, voice.rate, 98.0);
        return decibels (harmonic::partialAmplitude (out, cycles, (from + to) / 2, to - from, 1));
    };
    EXPECT_NEAR (fundamental (noisy), fundamental (input.samples), 1.0);
}
//==============================================================================
// Wherever in a hop the onset falls, nothing of the pluck is heard in the 10 ms before it.
struct OnsetCase
{
    double semitones;
    int sixthsOfAHop;  // where the onset falls in the hop
};

void PrintTo (const OnsetCase& c, std::ostream* os) { *os << c.semitones << " semitones, onset " << c.sixthsOfAHop << "/6 into a hop"; }

class PitchShifterOnsetPosition : public testing::TestWithParam<OnsetCase> {};

TEST_P (PitchShifterOnsetPosition, NoPeakPrecedesThePluck)
{
    const auto [semitones, sixths] = GetParam();
    const Voice voice (48000.0);
    VowelTone pluck;
    pluck.fundamentalHz = 220.0;
    pluck.silenceSeconds = double (12 * voice.interval() + sixths * voice.interval() / 6) / voice.rate;
    pluck.attackSeconds = 0.002;
    pluck.decaySeconds = 0.35;
    const auto input = pluck.render (voice.rate, 0.8);
    const auto output = shift (input.samples, voice, constantRatio (std::pow (2.0, semitones / 12.0)));

    const auto onset = static_cast<size_t> (pluck.silenceSeconds * voice.rate) + static_cast<size_t> (voice.block());
    float peak = 0.0f, before = 0.0f;
    for (size_t n = 0; n < output.size(); ++n)
        peak = std::max (peak, std::abs (output[n]));
    for (size_t n = onset - static_cast<size_t> (0.01 * voice.rate); n < onset; ++n)
        before = std::max (before, std::abs (output[n]));
    EXPECT_LT (decibels (before / peak), -24.0);
}

INSTANTIATE_TEST_SUITE_P (AllOverAHop, PitchShifterOnsetPosition,
                          testing::Values (OnsetCase { 4.0, 0 }, OnsetCase { 4.0, 1 }, OnsetCase { 4.0, 2 }, OnsetCase { 4.0, 3 },
                                           OnsetCase { 4.0, 4 }, OnsetCase { 4.0, 5 }, OnsetCase { 7.0, 0 }, OnsetCase { 7.0, 2 },
                                           OnsetCase { 7.0, 4 }));

//==============================================================================
// A fast glide (an octave a second, as a singer slides into a note) is shifted in tune:
// each partial where the glide is at the frame's centre, not where it was half a hop
// before. The upper partials, which move the most bins from frame to frame, show a lag.
struct GlideCase
{
    double octavesPerSecond;  // the glide's direction and speed
    double semitones;
};

void PrintTo (const GlideCase& c, std::ostream* os) { *os << c.octavesPerSecond << " octaves/s, " << c.semitones << " semitones"; }

class PitchShifterGlide : public testing::TestWithParam<GlideCase> {};

TEST_P (PitchShifterGlide, UpperPartialsFollowAnOctaveASecondWithinTwoCents)
{
    const auto [octavesPerSecond, semitones] = GetParam();
    const Voice voice (48000.0);
    const double ratio = std::pow (2.0, semitones / 12.0);

    // Twelve harmonics of an exponential glide that passes 262 Hz at its middle.
    const double seconds = 1.6, startHz = 262.0 * std::pow (2.0, -0.5 * seconds * octavesPerSecond);
    const double growth = octavesPerSecond * std::log (2.0);
    const auto pitchAt = [&] (double t) { return startHz * std::exp (growth * t); };
    const int harmonics = 12;
    Signal input (static_cast<size_t> (seconds * voice.rate));
    for (size_t i = 0; i < input.size(); ++i)
    {
        const double cycles = startHz * (std::exp (growth * double (i) / voice.rate) - 1.0) / growth;
        for (int h = 1; h <= harmonics; ++h)
            input[i] += static_cast<float> (0.08 / h * std::sin (2.0 * pi * h * cycles + 0.7 * h * h));
    }
    const auto output = shift (input, voice, constantRatio (ratio));

    // The pitch that partials 9 to 12 give (each one's frequency over its number, in 60 ms
    // around a point), in cents from the ideal: the sung pitch one latency earlier, times
    // the ratio. The same measure reads the input itself first.
    const auto window = static_cast<size_t> (0.06 * voice.rate);
    const auto latency = static_cast<size_t> (voice.block());
    const auto centsOff = [&] (const Signal& signal, size_t centre, double idealHz)
    {
        double cents = 0.0;
        for (int h = 9; h <= harmonics; ++h)
        {
            const double found = peakFrequency (signal, centre - window / 2, window, voice.rate, h * idealHz * 0.97, h * idealHz * 1.03);
            cents += 1200.0 * std::log2 (found / (h * idealHz)) / (harmonics - 8);
        }
        return cents;
    };

    double sum = 0.0;
    int points = 0;
    for (size_t centre = steadyStart (voice); centre + window / 2 < output.size(); centre += static_cast<size_t> (0.01 * voice.rate))
    {
        const double sungAt = double (centre - latency) / voice.rate;
        ASSERT_NEAR (centsOff (input, centre - latency, pitchAt (sungAt)), 0.0, 0.5) << "the measure, at " << sungAt << " s";
        sum += centsOff (output, centre, ratio * pitchAt (sungAt));
        ++points;
    }
    // Frame by frame the partials wander a few cents either way; a lag shows as a steady
    // offset, flat on a rising glide and sharp on a falling one.
    EXPECT_NEAR (sum / points, 0.0, 2.0) << "cents on average over the glide";
}

INSTANTIATE_TEST_SUITE_P (UpAndDown, PitchShifterGlide,
                          testing::Values (GlideCase { 1.0, 7.0 }, GlideCase { 1.0, 12.0 }, GlideCase { -1.0, 7.0 },
                                           GlideCase { -1.0, 12.0 }));

//==============================================================================
// Speech glides fast and its formants are steep. The formant correction must keep each moved
// partial where the shift puts it: one that changed across the partial's own bins would tilt
// it, and one that wavered from frame to frame would weigh its overlapping frames unevenly,
// either pulling the heard pitch flat or sharp. The voice is Debian's alsa-utils recording.
TEST (PitchShifterSpeech, CompensationKeepsARecordedVoiceInTune)
{
    const juce::File recording ("/usr/share/sounds/alsa/Front_Center.wav");
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (recording.existsAsFile() ? wav.createReaderFor (recording.createInputStream().release(), true)
                                                                              : nullptr);
    if (reader == nullptr)
        GTEST_SKIP() << "needs alsa-utils' recordings";

    const Voice voice (reader->sampleRate);
    const auto latency = static_cast<size_t> (voice.block());
    juce::AudioBuffer<float> audio (1, static_cast<int> (reader->lengthInSamples));
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, false);
    Signal input (audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples());
    input.resize (input.size() + latency + static_cast<size_t> (0.1 * voice.rate), 0.0f);

    const double ratio = std::pow (2.0, 7.0 / 12.0);
    const auto inTune = [&] (bool compensate) {
        return pitchtrack::inTuneShare (input, shift (input, voice, constantRatio (ratio), { 1.0f, compensate }), ratio, voice.rate, latency);
    };
    const auto kept = inTune (true), moved = inTune (false);
    ASSERT_GT (kept.second, 30) << "voiced frames";
    EXPECT_GT (moved.first, 90.0) << "% in tune with the formants moved along";
    EXPECT_GT (kept.first, 82.0) << "% in tune with the formants kept";
}
}
