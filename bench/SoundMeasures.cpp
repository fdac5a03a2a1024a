// Prints how the harmony voices sound, as numbers, with the calibration of each measure first:
// a rough voice's pitch with formant compensation, a sung phrase (made at run time with
// espeak-ng) and Debian's alsa-utils recordings shifted up, the octave down's fundamental,
// purity of the octave up, partial-level warble, pre-echo at onsets all over a hop, and the
// guards. With --spectrograms DIR it also writes a spectrogram of the recorded voice and of the
// sung phrase through every harmony voice, and the audio, into DIR.

#include "bench/support/RealVoice.h"
#include "engine/HarmonyEngine.h"
#include "engine/PitchShifter.h"
#include "tests/HarmonicAnalysis.h"
#include "tests/PitchTracking.h"
#include "tests/VowelTone.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

using namespace harmonic;
using pitchtrack::inTuneShare;
using pitchtrack::pitchAt;

namespace
{
constexpr double rate = 48000.0;
constexpr int callSize = 64;
constexpr double tonalityLimitHz = 8000.0;

// 0.12 s and 0.03 s at 48 kHz: blocks of 5760 samples and hops of 1440.
int blockSamples() { return static_cast<int> (double (float (rate)) * 0.12); }
int intervalSamples() { return static_cast<int> (double (float (rate)) * 0.03); }
// The shifter's total delay equals one block. The measures rely on this to line output up with
// input, and guards() prints the two parts the shifter itself reports, so a mismatch can be seen
// there.
size_t latency() { return static_cast<size_t> (blockSamples()); }

// For example +12 gives 2, +7 gives 1.498 and -12 gives 0.5.
double semitoneRatio (double semitones) { return std::pow (2.0, semitones / 12.0); }

// The shifter as a harmony voice drives it, in 64-sample calls.
Signal shift (const Signal& input, double ratio, bool compensate = true)
{
    // A new shifter for every call, so no measurement inherits state from the one before.
    PitchShifter shifter;
    shifter.configure (1, blockSamples(), intervalSamples(), false);
    shifter.setTransposeFactor (static_cast<float> (ratio), static_cast<float> (tonalityLimitHz / rate));
    shifter.setFormantFactor (1.0f, compensate);
    // The output is as long as the input although it lags by latency(), so the last 5760 input
    // samples are not fully heard in it. Callers either stop measuring before the end or pad the
    // input with silence.
    Signal output (input.size());
    for (size_t start = 0; start < input.size(); start += callSize)
    {
        // The last call may be shorter: 130 samples go in as 64, 64 and 2.
        const int count = static_cast<int> (std::min<size_t> (callSize, input.size() - start));
        const float* in[] { input.data() + start };
        float* out[] { output.data() + start };
        shifter.process (in, count, out, count);
    }
    return output;
}

// The whole engine with one voice on, its two channels summed. A to the key of A minor,
// so the voices' intervals on A are the plain ones (-12, -4, +3, +7, +12 in A minor).
Signal throughEngine (const Signal& input, int voice, float humanize)
{
    HarmonyEngine engine;
    engine.prepare (rate);
    HarmonySettings settings;
    settings.key = 9;
    settings.scale = 1;
    settings.humanize = humanize;
    // One voice is on, at full volume and with the default gender from the table, so the summed
    // output holds that voice alone.
    settings.on[voice] = true;
    settings.volume[voice] = 1.0f;
    settings.gender[voice] = VoiceTable[static_cast<size_t> (voice)].defaultGender;

    Signal left (callSize), right (callSize), output (input.size());
    // Every voice needs a valid pointer even when it is off, so all of them share the one pair of
    // buffers.
    float* outL[numVoices], *outR[numVoices];
    for (int v = 0; v < numVoices; ++v)
    {
        outL[v] = left.data();
        outR[v] = right.data();
    }
    // Unlike shift(), this feeds whole calls only; a remainder of fewer than 64 samples leaves
    // zeros at the end of the output.
    for (size_t start = 0; start + callSize <= input.size(); start += callSize)
    {
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        engine.process (input.data() + start, callSize, settings, outL, outR);
        for (size_t i = 0; i < callSize; ++i)
            output[start + i] = left[i] + right[i];
    }
    return output;
}

int highestHarmonic (double ratio, double fundamentalHz)
{
    // The fundamental is that of the output. Going up, the limit stays at 8000 Hz: ratio 2 at 440
    // Hz gives 18 harmonics. Going down it falls with the root of the ratio: ratio 0.5 at 110 Hz
    // gives 5657 / 110, or 51.
    return static_cast<int> (std::min (tonalityLimitHz, tonalityLimitHz * std::sqrt (ratio)) / fundamentalHz);
}

Purity purityOf (const Signal& output, const Cycles& nominal, double fundamentalHz, double ratio, size_t from, double depth = 50.0)
{
    // The nominal cycles must already be on the output's time line, as shiftedCycles() makes them;
    // they are the starting point from which the real fundamental is followed. The last 60 ms of
    // the output are left out of the measurement.
    const auto followed = followFundamental (output, nominal, rate, fundamentalHz);
    return sidebandPurity (output, followed, rate, from, output.size() - latency() / 2, fundamentalHz, highestHarmonic (ratio, fundamentalHz), depth);
}

VowelTone sungA (double f0, double vibratoCents)
{
    VowelTone tone;
    tone.fundamentalHz = f0;
    tone.vibratoCents = vibratoCents;
    return tone;
}

// A rendered tone with its level moved by +-depthDb, sinusoidally at 33.3 Hz (a 30 ms frame rate).
Signal amplitudeModulated (Signal samples, double depthDb)
{
    // The sine moves the level in decibels, not the amplitude: at a depth of 1 dB the gain swings
    // between 10^0.05 = 1.122 and 0.891.
    for (size_t n = 0; n < samples.size(); ++n)
        samples[n] *= static_cast<float> (std::pow (10.0, depthDb / 20.0 * std::sin (twoPi * 33.3 * double (n) / rate)));
    return samples;
}

// Mean over partials 1-6 of the calibrated level change, between from and to.
double warble (const Signal& y, const Cycles& nominal, double fundamentalHz, size_t from, size_t to)
{
    return partialWarble (y, followFundamental (y, nominal, rate, fundamentalHz), rate, from, to);
}

void calibrations()
{
    std::printf ("\nCalibrations (the measures on test signals of known answer)\n");
    const auto steady = sungA (220.0, 0.0).render (rate, 3.0);
    // These tones do not pass through the shifter, so no latency is added; 0.2 s is cut at each
    // end. All the tones here last 3 s, which lets them share this range.
    const size_t from = static_cast<size_t> (0.2 * rate), to = steady.samples.size() - static_cast<size_t> (0.2 * rate);
    const int highest = static_cast<int> (tonalityLimitHz / 220.0);
    const auto steadyPurity = sidebandPurity (steady.samples, steady.cycles, rate, from, to, 220.0, highest);
    // The expected -21.8 dB follows from the modulation: 1 dB is a relative swing m of about
    // 0.115, and the two sidebands together carry m * m / 2 = 0.0066 of each partial's energy.
    const auto modulated = amplitudeModulated (steady.samples, 1.0);
    const auto modulatedPurity = sidebandPurity (modulated, steady.cycles, rate, from, to, 220.0, highest);
    std::printf ("   off-harmonic energy: steady 220 Hz /a/ %.1f dB (target <= -60); with +-1 dB AM at 33.3 Hz %.1f dB "
                 "(target -21.8 +- 1)\n", steadyPurity.offEnergy, modulatedPurity.offEnergy);

    VowelTone bare = sungA (220.0, 50.0);
    // Without resonances the partials keep a constant level. With them, vibrato would carry each
    // partial up and down the slopes of the formants, and the measure would read that as warble.
    bare.resonances.clear();
    const auto vibrato = bare.render (rate, 3.0);
    const auto bareSteady = sungA (220.0, 0.0);
    VowelTone flat = bareSteady;
    flat.resonances.clear();
    const auto flatTone = flat.render (rate, 3.0);
    std::printf ("   warble: constant-amplitude vibrato tone %.3f dB (target <= 0.05); +-0.5 dB AM at 33.3 Hz %.3f dB "
                 "(target 0.5-0.6)\n", warble (vibrato.samples, vibrato.cycles, 220.0, from, to),
                 warble (amplitudeModulated (flatTone.samples, 0.5), flatTone.cycles, 220.0, from, to));
}

// The rough voice: a 264 Hz sawtooth with lines at the half orders, 28 dB down.
void roughVoice()
{
    std::printf ("\n1. Rough voice: 264 Hz sawtooth with half-order lines at -28 dB; the output's fundamental, order 0.5 and order 1.5\n"
                 "   against its 2nd harmonic, formants compensated / not (dB; target: each within 3 dB of uncompensated)\n");
    VowelTone rough = sungA (264.0, 0.0);
    rough.resonances.clear();
    rough.halfOrderDb = -28.0;
    const auto tone = rough.render (rate, 2.5);
    // Starts after the delay and a further 0.4 s, at sample 24960, so that the shifter's start-up
    // is not measured.
    const size_t from = latency() + static_cast<size_t> (0.4 * rate);
    for (double ratio : { 1.26, 1.5 })
    {
        const auto nominal = shiftedCycles (tone.cycles, ratio, latency());
        // The first index is the compensate flag, 0 off and 1 on; the second is the fundamental,
        // order 0.5 and order 1.5.
        double lines[2][3];
        for (int compensate = 0; compensate < 2; ++compensate)
        {
            const auto out = shift (tone.samples, ratio, compensate == 1);
            const auto s = orderSpectrum (out, nominal, rate, from, out.size() - latency() / 2, 264.0 * ratio);
            // Adds up five bins around the order, two on each side, so that a line spread over
            // neighbouring bins is counted whole.
            const auto level = [&] (double order) {
                double sum = 0.0;
                for (int b = -2; b <= 2; ++b)
                    sum += s.at (order + double (b) / s.binsPerOrder);
                return decibels (sum);
            };
            // Levels are taken relative to the 2nd harmonic, which cancels any difference in
            // overall gain between the two settings.
            const double second = level (2.0);
            lines[compensate][0] = level (1.0) - second;
            lines[compensate][1] = level (0.5) - second;
            lines[compensate][2] = level (1.5) - second;
        }
        std::printf ("   ratio %.2f: %+6.1f / %+6.1f / %+6.1f  (off: %+6.1f / %+6.1f / %+6.1f; worst difference %.1f)\n", ratio,
                     lines[1][0], lines[1][1], lines[1][2], lines[0][0], lines[0][1], lines[0][2],
                     std::max ({ std::abs (lines[1][0] - lines[0][0]), std::abs (lines[1][1] - lines[0][1]), std::abs (lines[1][2] - lines[0][2]) }));
    }
}

void octaveUp()
{
    std::printf ("\n6. Octave up on the vibrato /a/ (calibrated measure): off-harmonic energy / worst line between harmonics\n"
                 "   within 50 dB of the loudest (and within 30 dB of it) (dB; target <= -30 / <= -35)\n");
    const auto tone = sungA (220.0, 50.0).render (rate, 3.0);
    const size_t from = latency() + static_cast<size_t> (0.4 * rate);
    // These cycles are ratio 2 delayed by the shifter's latency. The engine rows below use them as
    // well, so they count on the engine having about the same delay.
    const auto nominal = shiftedCycles (tone.cycles, 2.0, latency());
    const auto row = [&] (const Signal& output, const char* what) {
        const auto p = purityOf (output, nominal, 440.0, 2.0, from);
        // A second pass with a depth of 30 dB; only its strongest line is printed, in parentheses.
        const auto audible = purityOf (output, nominal, 440.0, 2.0, from, 30.0);
        std::printf ("   %-62s %6.1f / %6.1f (%6.1f)\n", what, p.offEnergy, p.strongestLine, audible.strongestLine);
    };

    row (shift (tone.samples, 2.0), "sung /a/ 220 Hz, vibrato +-50 cents, shifter at ratio 2:");
    row (throughEngine (tone.samples, 4, 0.0f), "the same through the engine, octave-up voice, humanize 0.0:");
    row (throughEngine (tone.samples, 4, 0.5f), "the same through the engine, octave-up voice, humanize 0.5:");
}

// Where in a 2 s pluck, with its onset `offset` samples into a hop, the shifted output
// peaks in the 10 ms before the onset (against its own peak), and the energy 60-3 ms before
// against 0-60 ms after (dB).
std::pair<double, double> preEchoAt (double semitones, int offset)
{
    VowelTone pluck = sungA (220.0, 0.0);
    // Twenty whole hops of silence, 28800 samples, put the onset on a hop boundary; the offset
    // then moves it into the hop. An offset of 120 starts the pluck at 28920.
    pluck.silenceSeconds = (static_cast<double> (20 * intervalSamples() + offset)) / rate;
    pluck.attackSeconds = 0.002;
    pluck.decaySeconds = 0.35;
    const auto tone = pluck.render (rate, 2.0);
    // The onset as it should appear in the output, one latency later. An offset of 120 gives 28920
    // + 5760 = 34680, so there is ample room for the 2880 samples read before it.
    const auto onset = static_cast<size_t> (pluck.silenceSeconds * rate) + latency();
    const auto ms = [] (double m) { return static_cast<size_t> (m * rate / 1000.0); };

    const auto out = shift (tone.samples, semitoneRatio (semitones));
    double peak = 0.0, before = 0.0, energyBefore = 0.0, energyAfter = 0.0;
    for (size_t n = 0; n < out.size(); ++n)
        peak = std::max (peak, double (std::abs (out[n])));
    for (size_t n = onset - ms (10); n < onset; ++n)
        before = std::max (before, double (std::abs (out[n])));
    // Stops 3 ms, or 144 samples, short of the onset, so the attack's immediate edge does not
    // count as pre-echo.
    for (size_t n = onset - ms (60); n < onset - ms (3); ++n)
        energyBefore += double (out[n]) * out[n];
    for (size_t n = onset; n < onset + ms (60); ++n)
        energyAfter += double (out[n]) * out[n];
    // The floor of 1.0e-12 keeps the logarithm finite when the output before the onset is exactly
    // silent. Both values are lower when there is less pre-echo.
    return { 20.0 * std::log10 (std::max (before, 1.0e-12) / peak), decibels (energyBefore) - decibels (energyAfter) };
}

void preEcho()
{
    std::printf ("\n8. Pre-echo before a 2 ms-attack pluck after silence, its onset at 12 positions spread over one hop: peak in the\n"
                 "   10 ms before the onset, worst / median; energy 60-3 ms before against 0-60 ms after, worst\n"
                 "   (dB; target worst <= -24, median <= -28; energy <= -45)\n");
    // Twelve positions over a hop of 1440 samples are 120 apart, from 0 to 1320. The number must
    // stay even, because the median below averages the two middle values.
    constexpr int positions = 12;
    for (double semitones : { 4.0, 7.0 })
    {
        std::vector<double> peaks;
        double energy = -1.0e9;
        for (int i = 0; i < positions; ++i)
        {
            const auto [peak, before] = preEchoAt (semitones, i * intervalSamples() / positions);
            peaks.push_back (peak);
            energy = std::max (energy, before);
        }
        // Sorted in rising order, so the last value is the worst and elements 5 and 6 give the
        // median.
        std::sort (peaks.begin(), peaks.end());
        std::printf ("   %+.0f semitones: %6.1f / %6.1f; energy %6.1f\n", semitones, peaks.back(),
                     0.5 * (peaks[positions / 2 - 1] + peaks[positions / 2]), energy);
    }
}

void octaveDownFormant()
{
    std::printf ("\nGuard: octave down, formants compensated: third formant of /a/ against the vowel made at the target pitch\n"
                 "   (target within 3 %%); prominence over the valley below it, output / reference\n");
    for (double f0 : { 196.0, 110.0 })
    {
        const auto tone = sungA (f0, 0.0).render (rate, 2.5);
        const auto out = shift (tone.samples, 0.5);
        // The comparison vowel is synthesised directly at the halved pitch, 98 or 55 Hz, so it has
        // the same harmonic spacing as the shifted output.
        const auto reference = sungA (f0 * 0.5, 0.0).render (rate, 2.5);
        const size_t from = latency() + static_cast<size_t> (0.4 * rate), to = out.size() - latency() / 2;

        const auto nominal = shiftedCycles (tone.cycles, 0.5, latency());
        const auto found = formantPeak (out, followFundamental (out, nominal, rate, f0 * 0.5), from, to, f0 * 0.5, 2100.0, 2800.0, 1500.0);
        // Measured over the same samples and with the same search limits as the output. The
        // reference has no delay, so its own cycles serve unchanged.
        const auto expected = formantPeak (reference.samples, reference.cycles, from, to, f0 * 0.5, 2100.0, 2800.0, 1500.0);
        std::printf ("   f0 %3.0f Hz: F3 %6.0f Hz against %6.0f Hz (%+5.1f %%); prominence %4.1f / %4.1f dB\n", f0, found.frequency,
                     expected.frequency, 100.0 * (found.frequency / expected.frequency - 1.0), found.prominence, expected.prominence);
    }
}

void octaveDownNoise()
{
    std::printf ("\n5. Octave down of the /a/ at 196 Hz with white noise 70 dB below it: the output's fundamental against the same\n"
                 "   without noise (dB; target within 1)\n");
    const auto tone = sungA (196.0, 0.0).render (rate, 2.5);
    double power = 0.0;
    for (float x : tone.samples)
        power += double (x) * x;
    // The level is set against the tone's RMS: -70 dB is a factor of 10^-3.5 = 0.000316.
    const double noiseRms = std::sqrt (power / double (tone.samples.size())) * std::pow (10.0, -70.0 / 20.0);
    // The fixed seed gives the same noise on every run, so results can be compared between builds.
    juce::Random random (19);
    Signal noisy = tone.samples;
    // Uniform noise between -a and +a has an RMS of a / sqrt(3); the factor sqrt(3) makes up for
    // that, so the noise lands on the wanted level.
    for (auto& x : noisy)
        x += static_cast<float> (noiseRms * std::sqrt (3.0) * (2.0 * random.nextDouble() - 1.0));

    const size_t from = latency() + static_cast<size_t> (0.4 * rate), to = tone.samples.size() - latency() / 2;
    const auto nominal = shiftedCycles (tone.cycles, 0.5, latency());
    // Measures partial 1 at 98 Hz with a single window spanning the whole range. The result is
    // printed as a difference between two such levels, so the shifter's own gain drops out.
    const auto fundamental = [&] (const Signal& input) {
        const auto out = shift (input, 0.5);
        return 20.0 * std::log10 (partialAmplitude (out, followFundamental (out, nominal, rate, 98.0), (from + to) / 2, to - from, 1));
    };
    std::printf ("   %+.1f dB\n", fundamental (noisy) - fundamental (tone.samples));
}

void partialLevelWarble()
{
    std::printf ("\n7. Partial-level warble (calibrated measure) on a 220 Hz sawtooth with vibrato +-50 cents at 5.5 Hz\n"
                 "   (dB; target <= 0.5 each)\n");
    VowelTone tone = sungA (220.0, 50.0);
    tone.resonances.clear();
    const auto input = tone.render (rate, 3.0);
    const size_t from = latency() + static_cast<size_t> (0.4 * rate), to = input.samples.size() - latency() / 2;
    // The input's own warble comes first, as the floor against which the shifted values can be
    // read.
    std::printf ("   input itself: %.2f\n", warble (input.samples, input.cycles, 220.0, from, to));
    for (double semitones : { 4.0, 7.0, -12.0 })
    {
        const double ratio = semitoneRatio (semitones);
        const auto out = shift (input.samples, ratio);
        // The fundamental to follow scales with the ratio: +4 semitones turn 220 Hz into 277 Hz,
        // and -12 into 110 Hz.
        std::printf ("   %+3.0f semitones: %.2f\n", semitones, warble (out, shiftedCycles (input.cycles, ratio, latency()), 220.0 * ratio, from, to));
    }
}

Signal resampledTo48k (const juce::AudioBuffer<float>& audio, double sourceRate)
{
    // Input samples consumed per output sample: a 44100 Hz source gives 0.91875, so 44100 samples
    // become 48000.
    const double speed = sourceRate / rate;
    Signal samples (static_cast<size_t> (audio.getNumSamples() / speed));
    juce::LagrangeInterpolator interpolator;
    interpolator.process (speed, audio.getReadPointer (0), samples.data(), static_cast<int> (samples.size()));
    // shift() returns only as many samples as it receives, so without this padding the delayed end
    // of the recording would be lost. It adds 5760 + 4800 samples of silence.
    samples.resize (samples.size() + latency() + static_cast<size_t> (0.1 * rate), 0.0f);
    return samples;
}

Signal readVoice (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    // A file that no registered format can read yields an empty signal instead of an error.
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio (1, static_cast<int> (reader->lengthInSamples));
    // The buffer has one channel and the flags choose the left one, so a stereo recording is
    // reduced to its left side, not mixed.
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, false);
    return resampledTo48k (audio, reader->sampleRate);
}

// A phrase sung on held vowels by espeak-ng with its intonation flattened, made at run time
// (no audio is kept in the tree); empty when espeak-ng is not installed.
Signal sungPhrase()
{
    // A name not yet in use, so no existing file is overwritten; the file is deleted as soon as it
    // has been read.
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("frase", ".wav");
    if (! writeSungPhrase (file))
        return {};
    auto samples = readVoice (file);
    file.deleteFile();
    return samples;
}

void sungPhraseInTune()
{
    std::printf ("\n2. A phrase sung by espeak-ng, +7 semitones: voiced frames within +-25 cents, formants compensated / not\n"
                 "   (target >= 95 %%)\n");
    const auto phrase = sungPhrase();
    if (phrase.empty())
    {
        std::printf ("   espeak-ng did not run: install espeak-ng\n");
        return;
    }
    const double ratio = semitoneRatio (7.0);
    // The result pairs the percentage in tune with the number of voiced frames. The ratio and the
    // latency tell the measure which pitch to expect and where in the output to look for it.
    const auto on = inTuneShare (phrase, shift (phrase, ratio, true), ratio, rate, latency());
    const auto off = inTuneShare (phrase, shift (phrase, ratio, false), ratio, rate, latency());
    std::printf ("   %d voiced frames: %5.1f %% / %5.1f %%\n", on.second, on.first, off.first);
}

void realVoice()
{
    std::printf ("\n3. Speech (%s), +7 semitones: voiced frames within +-25 cents, formants compensated / not\n"
                 "   (target >= 88 %% on every file, compensated within 2 points of uncompensated)\n", recordedVoiceFolder);
    const auto files = recordedVoiceFiles();
    if (files.empty())
    {
        std::printf ("   no recordings found: install alsa-utils\n");
        return;
    }
    const double ratio = semitoneRatio (7.0);
    // Both start at the far end of their range, so the first file replaces them or equals them.
    double worst = 100.0, worstGap = -100.0;
    for (const auto& file : files)
    {
        const auto input = readVoice (file);
        const auto on = inTuneShare (input, shift (input, ratio, true), ratio, rate, latency());
        const auto off = inTuneShare (input, shift (input, ratio, false), ratio, rate, latency());
        std::printf ("   %-16s %3d voiced frames: %5.1f %% / %5.1f %%\n", file.getFileName().toRawUTF8(), on.second, on.first, off.first);
        worst = std::min (worst, on.first);
        // Percentage points lost to compensation: 92 % without and 90 % with it give 2. A negative
        // result means that compensation did better on every file.
        worstGap = std::max (worstGap, off.first - on.first);
    }
    std::printf ("   worst file %.1f %%; compensated at most %.1f points below uncompensated\n", worst, worstGap);
}

void octaveDownRecordedVoice()
{
    std::printf ("\n4. Octave down on the recorded voice: the output's fundamental level against the input's, over its voiced frames,\n"
                 "   formants compensated / not (dB; target within 3)\n");
    const auto files = recordedVoiceFiles();
    if (files.empty())
        return;
    const auto input = readVoice (files.front());
    for (bool compensate : { true, false })
    {
        const auto output = shift (input, 0.5, compensate);
        double inputPower = 0.0, outputPower = 0.0;
        const auto window = static_cast<size_t> (0.04 * rate);
        Cycles inputCycles (input.size()), outputCycles (input.size());
        // Windows of 40 ms, or 1920 samples, move on by 10 ms. Starting at one full window keeps
        // the subtraction below from wrapping, and the bound keeps the delayed window inside the
        // output.
        for (size_t centre = window; centre + latency() + window < input.size(); centre += static_cast<size_t> (0.01 * rate))
        {
            // Pitch is read from the input alone, so both signals are measured over the same
            // frames; zero or less marks a frame without a usable pitch.
            const double f = pitchAt (input, centre, rate);
            if (f <= 0.0)
                continue;
            // Lays down the phase of a steady tone at the frame's pitch, in cycles, and at half
            // that pitch one latency later for the output. Neighbouring windows overlap and
            // overwrite each other's values, so each must be measured before the next is filled.
            for (size_t n = centre - window / 2; n < centre + window / 2; ++n)
            {
                inputCycles[n] = f * double (n) / rate;
                outputCycles[n + latency()] = 0.5 * f * double (n + latency()) / rate;
            }
            // Power is summed over the frames and turned into decibels only at the end, so loud
            // frames weigh more than faint ones.
            inputPower += std::pow (partialAmplitude (input, inputCycles, centre, window, 1), 2.0);
            outputPower += std::pow (partialAmplitude (output, outputCycles, centre + latency(), window, 1), 2.0);
        }
        std::printf ("   %s: %+.1f dB\n", compensate ? "compensated" : "uncompensated", decibels (outputPower) - decibels (inputPower));
    }
}

// A grey-scale spectrogram up to 4 kHz, 60 dB deep, louder is darker.
void writeSpectrogram (const Signal& y, const juce::File& file)
{
    // A column covers 120 samples, or 2.5 ms, and a row 10 Hz. The bins are 48000 / 2048 = 23.4 Hz
    // apart, so neighbouring rows often show the same bin.
    constexpr int size = 2048, hop = 120, height = 400;
    constexpr double topHz = 4000.0;
    const int width = static_cast<int> (y.size() / hop);
    juce::Image image (juce::Image::RGB, width, height, true);
    std::vector<float> frame (size);
    std::vector<fftwf_complex> spectrum (size / 2 + 1);
    // The plan is tied to the addresses of these two vectors, so neither may be resized until it
    // is destroyed.
    const fftwf_plan plan = fftwf_plan_dft_r2c_1d (size, frame.data(), spectrum.data(), FFTW_ESTIMATE);
    std::vector<std::vector<double>> columns;
    // Starts just above zero, so that a silent signal does not lead to a division by zero below.
    double loudest = 1.0e-30;
    for (int x = 0; x < width; ++x)
    {
        for (int i = 0; i < size; ++i)
        {
            // The frame is centred on the column's time, so its indices run before the start and
            // past the end of the signal; those places are filled with zeros.
            const long n = long (x) * hop + i - size / 2;
            frame[static_cast<size_t> (i)] = n >= 0 && size_t (n) < y.size()
                                                 ? y[static_cast<size_t> (n)] * static_cast<float> (0.5 - 0.5 * std::cos (twoPi * i / size))
                                                 : 0.0f;
        }
        fftwf_execute (plan);
        std::vector<double> column (height);
        for (int r = 0; r < height; ++r)
        {
            // Row 100 stands for 1000 Hz and takes bin 42; the top row, 399, takes bin 170, well
            // inside the 1025 available.
            const auto k = static_cast<size_t> (r * (topHz / height) * size / rate);
            column[static_cast<size_t> (r)] = double (spectrum[k][0]) * spectrum[k][0] + double (spectrum[k][1]) * spectrum[k][1];
            loudest = std::max (loudest, column[static_cast<size_t> (r)]);
        }
        columns.push_back (column);
    }
    fftwf_destroy_plan (plan);
    // A second pass, because the shades are relative to the loudest point, which is known only
    // when all the columns are done.
    for (int x = 0; x < width; ++x)
        for (int r = 0; r < height; ++r)
        {
            const double db = decibels (columns[static_cast<size_t> (x)][static_cast<size_t> (r)] / loudest);
            // 0 dB gives 0, black; -30 dB gives 127; -60 dB and anything below it gives 255,
            // white.
            const auto v = static_cast<juce::uint8> (255.0 * std::clamp (-db / 60.0, 0.0, 1.0));
            // Image rows count from the top, so the row is flipped to put low frequencies at the
            // bottom.
            image.setPixelAt (x, height - 1 - r, juce::Colour (v, v, v));
        }
    juce::FileOutputStream stream (file);
    // A JUCE file stream opens an existing file at its end. Going back to 0 and truncating
    // replaces the old picture instead of appending to it.
    stream.setPosition (0);
    stream.truncate();
    juce::PNGImageFormat().writeImageToStream (image, stream);
}

void writeWave (const Signal& y, const juce::File& file)
{
    // Removed first for the same reason: the new stream would otherwise write after the old
    // contents.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate, 1, 16, {}, 0));
    if (writer == nullptr)
        return;
    const float* channels[] { y.data() };
    writer->writeFromFloatArrays (channels, 1, static_cast<int> (y.size()));
}

void writeThroughEveryVoice (const Signal& input, const juce::String& name, const juce::File& folder)
{
    writeSpectrogram (input, folder.getChildFile (name + ".png"));
    writeWave (input, folder.getChildFile (name + ".wav"));
    for (int v = 0; v < numVoices; ++v)
    {
        // Humanize is at 0.5 and each voice has its default gender, so the files carry the pitch
        // and timing movement of the engine, not just the bare shift.
        const auto out = throughEngine (input, v, 0.5f);
        const auto voiceName = name + " " + VoiceTable[static_cast<size_t> (v)].id;
        writeSpectrogram (out, folder.getChildFile (voiceName + ".png"));
        writeWave (out, folder.getChildFile (voiceName + ".wav"));
    }
}

void writeSpectrograms (const juce::File& folder)
{
    folder.createDirectory();
    const auto files = recordedVoiceFiles();
    // The recording and the phrase are independent: if one is unavailable, the other is still
    // written.
    if (! files.empty())
        writeThroughEveryVoice (readVoice (files.front()), "voz", folder);
    const auto phrase = sungPhrase();
    if (! phrase.empty())
        writeThroughEveryVoice (phrase, "frase", folder);
    std::printf ("\nSpectrograms and audio of %s and of the sung phrase through every voice are in %s\n",
                 files.empty() ? "(no recording)" : files.front().getFileName().toRawUTF8(), folder.getFullPathName().toRawUTF8());
}

void guards()
{
    std::printf ("\nGuards: steady-tone pitch (target within +-0.01 cent at every ratio), off-harmonic energy of the steady /a/\n"
                 "(target <= -45 dB at every ratio 0.5 ... 2.1), ratio 1 signal-to-error (>= 130 dB), latency (2880 + 2880)\n"
                 "   cents / off-harmonic dB by ratio:\n  ");
    const auto steady = sungA (220.0, 0.0).render (rate, 2.0);
    // The tone lasts 2 s, so the range runs from sample 24960 to about 93120. Starting beyond
    // latency() also keeps the index n - latency() further down from wrapping.
    const size_t from = latency() + static_cast<size_t> (0.4 * rate), to = steady.samples.size() - latency() / 2;
    double worstCents = 0.0, worstOff = -1.0e9;
    for (int i = 0; i <= 16; ++i)
    {
        const double ratio = 0.5 + 0.1 * i;
        const auto out = shift (steady.samples, ratio);
        const auto nominal = shiftedCycles (steady.cycles, ratio, latency());
        const auto followed = followFundamental (out, nominal, rate, 220.0 * ratio);
        // Average pitch as cycles gained over time elapsed: 312.4 cycles in 68160 samples, or 1.42
        // s, are 220 Hz.
        const double hz = (followed[to] - followed[from]) * rate / double (to - from);
        const double cents = 1200.0 * std::log2 (hz / (220.0 * ratio));
        const double off = purityOf (out, nominal, 220.0 * ratio, ratio, from).offEnergy;
        worstCents = std::max (worstCents, std::abs (cents));
        worstOff = std::max (worstOff, off);
        std::printf (" %.1f:%+.3f/%.1f", ratio, cents, off);
        if (i == 8)
            std::printf ("\n  ");
    }
    std::printf ("\n   worst %.3f cents, %.1f dB\n", worstCents, worstOff);

    // At ratio 1 the output should be the input one latency later, so any difference, a wrong
    // delay included, counts as error.
    const auto out = shift (steady.samples, 1.0);
    double signal = 0.0, error = 0.0;
    for (size_t n = from; n < to; ++n)
    {
        const double expected = steady.samples[n - latency()];
        signal += expected * expected;
        error += (out[n] - expected) * (out[n] - expected);
    }
    // shift() hides its own shifter, so another with the same configuration is made just to read
    // the latencies; no audio passes through it.
    PitchShifter shifter;
    shifter.configure (1, blockSamples(), intervalSamples(), false);
    std::printf ("   ratio 1: %.1f dB; latency %d + %d samples\n", decibels (signal) - decibels (error), shifter.inputLatency(),
                 shifter.outputLatency());
}
}

int main (int argc, char** argv)
{
    // Held until main() returns, since the measures and the image and audio writers all use JUCE
    // classes.
    juce::ScopedJuceInitialiser_GUI juce;
    std::printf ("Sound of the harmony voices: 48 kHz, the shifter configured as the voices configure it, %d-sample calls\n", callSize);
    calibrations();
    roughVoice();
    sungPhraseInTune();
    realVoice();
    octaveDownRecordedVoice();
    octaveDownNoise();
    octaveUp();
    partialLevelWarble();
    preEcho();
    octaveDownFormant();
    guards();
    // The option is accepted only as exactly two arguments; any other command line is ignored and
    // just the measures are printed.
    if (argc == 3 && std::string (argv[1]) == "--spectrograms")
        writeSpectrograms (juce::File (argv[2]));
    return 0;
}
