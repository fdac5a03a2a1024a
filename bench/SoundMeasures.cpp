// Prints how the harmony voices sound, as numbers: purity of the shifted harmonics, pre-echo
// before attacks, formant placement an octave down, partial-level warble on a vibrato and
// pitch accuracy on a real voice (Debian's alsa-utils recordings, read where they are
// installed). With --spectrograms DIR it also writes a spectrogram of that voice through
// every harmony voice, and the audio, into DIR.

#include "engine/HarmonyEngine.h"
#include "engine/PitchShifter.h"
#include "tests/HarmonicAnalysis.h"
#include "tests/VowelTone.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

using namespace harmonic;

namespace
{
constexpr double rate = 48000.0;
constexpr int callSize = 64;
constexpr double tonalityLimitHz = 8000.0;
const char* const voiceFolder = "/usr/share/sounds/alsa";

int blockSamples() { return static_cast<int> (double (float (rate)) * 0.12); }
int intervalSamples() { return static_cast<int> (double (float (rate)) * 0.03); }
size_t latency() { return static_cast<size_t> (blockSamples()); }

double semitoneRatio (double semitones) { return std::pow (2.0, semitones / 12.0); }

// The shifter as a harmony voice drives it, in 64-sample calls.
Signal shift (const Signal& input, double ratio, float formantFactor = 1.0f)
{
    PitchShifter shifter;
    shifter.configure (1, blockSamples(), intervalSamples(), false);
    shifter.setTransposeFactor (static_cast<float> (ratio), static_cast<float> (tonalityLimitHz / rate));
    shifter.setFormantFactor (formantFactor, true);
    Signal output (input.size());
    for (size_t start = 0; start < input.size(); start += callSize)
    {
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
    settings.on[voice] = true;
    settings.volume[voice] = 1.0f;
    settings.gender[voice] = VoiceTable[static_cast<size_t> (voice)].defaultGender;

    Signal left (callSize), right (callSize), output (input.size());
    float* outL[numVoices], *outR[numVoices];
    for (int v = 0; v < numVoices; ++v)
    {
        outL[v] = left.data();
        outR[v] = right.data();
    }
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
    return static_cast<int> (std::min (tonalityLimitHz, tonalityLimitHz * std::sqrt (ratio)) / fundamentalHz);
}

Purity purityOf (const Signal& output, const Cycles& nominal, double fundamentalHz, double ratio, size_t from)
{
    const auto followed = followFundamental (output, nominal, rate, fundamentalHz);
    const auto spectrum = orderSpectrum (output, followed, rate, from, output.size() - latency() / 2, fundamentalHz);
    return purity (spectrum, highestHarmonic (ratio, fundamentalHz));
}

VowelTone sungA (double f0, double vibratoCents)
{
    VowelTone tone;
    tone.fundamentalHz = f0;
    tone.vibratoCents = vibratoCents;
    return tone;
}

void octaveUp()
{
    std::printf ("\n1. Octave up: off-harmonic energy / strongest line between harmonics, beside harmonics within 50 dB of the\n   loudest (dB; target <= -20 / <= -35)\n");
    const auto tone = sungA (220.0, 50.0).render (rate, 3.0);
    const size_t from = latency() + static_cast<size_t> (0.4 * rate);
    const auto nominal = shiftedCycles (tone.cycles, 2.0, latency());

    const auto p = purityOf (shift (tone.samples, 2.0), nominal, 440.0, 2.0, from);
    std::printf ("   sung /a/ 220 Hz, vibrato +-50 cents, shifter at ratio 2:        %6.1f / %6.1f\n", p.offEnergy, p.strongestLine);
    for (float humanize : { 0.0f, 0.5f })
    {
        const auto e = purityOf (throughEngine (tone.samples, 4, humanize), nominal, 440.0, 2.0, from);
        std::printf ("   the same through the engine, octave-up voice, humanize %.1f:   %6.1f / %6.1f\n", humanize, e.offEnergy, e.strongestLine);
    }

    std::printf ("   steady /a/ 220 Hz, off-harmonic energy by ratio (target <= -30):\n  ");
    const auto steady = sungA (220.0, 0.0).render (rate, 2.0);
    double worst = -1.0e9;
    for (int i = 0; i <= 16; ++i)
    {
        const double ratio = 0.5 + 0.1 * i;
        const auto s = purityOf (shift (steady.samples, ratio), shiftedCycles (steady.cycles, ratio, latency()), 220.0 * ratio, ratio, from);
        worst = std::max (worst, s.offEnergy);
        std::printf (" %.1f:%.1f", ratio, s.offEnergy);
        if (i == 8)
            std::printf ("\n  ");
    }
    std::printf ("\n   worst %.1f\n", worst);
}

void preEcho()
{
    std::printf ("\n2. Pre-echo before a 2 ms-attack pluck after silence: peak in the 10 ms before the onset / energy 60-3 ms before\n"
                 "   against 0-60 ms after (dB; target <= -30 / <= -35)\n");
    VowelTone pluck = sungA (220.0, 0.0);
    pluck.silenceSeconds = 0.6173;  // the onset falls anywhere in a frame, not on a frame boundary
    pluck.attackSeconds = 0.002;
    pluck.decaySeconds = 0.35;
    const auto tone = pluck.render (rate, 2.0);
    const auto onset = static_cast<size_t> (pluck.silenceSeconds * rate) + latency();
    const auto ms = [] (double m) { return static_cast<size_t> (m * rate / 1000.0); };

    for (double semitones : { 4.0, 7.0 })
    {
        const auto out = shift (tone.samples, semitoneRatio (semitones));
        double peak = 0.0, before = 0.0, energyBefore = 0.0, energyAfter = 0.0;
        for (size_t n = 0; n < out.size(); ++n)
            peak = std::max (peak, double (std::abs (out[n])));
        for (size_t n = onset - ms (10); n < onset; ++n)
            before = std::max (before, double (std::abs (out[n])));
        for (size_t n = onset - ms (60); n < onset - ms (3); ++n)
            energyBefore += double (out[n]) * out[n];
        for (size_t n = onset; n < onset + ms (60); ++n)
            energyAfter += double (out[n]) * out[n];
        std::printf ("   %+.0f semitones: %6.1f / %6.1f\n", semitones, 20.0 * std::log10 (std::max (before, 1.0e-12) / peak),
                     decibels (energyBefore) - decibels (energyAfter));
    }
}

void octaveDownFormant()
{
    std::printf ("\n3. Octave down, formants compensated: third formant of /a/ against the vowel made at the target pitch\n"
                 "   (target within 3 %%); prominence over the valley below it, output / reference\n");
    for (double f0 : { 196.0, 110.0 })
    {
        const auto tone = sungA (f0, 0.0).render (rate, 2.5);
        const auto out = shift (tone.samples, 0.5);
        const auto reference = sungA (f0 * 0.5, 0.0).render (rate, 2.5);
        const size_t from = latency() + static_cast<size_t> (0.4 * rate), to = out.size() - latency() / 2;

        const auto nominal = shiftedCycles (tone.cycles, 0.5, latency());
        const auto found = formantPeak (out, followFundamental (out, nominal, rate, f0 * 0.5), from, to, f0 * 0.5, 2100.0, 2800.0, 1500.0);
        const auto expected = formantPeak (reference.samples, reference.cycles, from, to, f0 * 0.5, 2100.0, 2800.0, 1500.0);
        std::printf ("   f0 %3.0f Hz: F3 %6.0f Hz against %6.0f Hz (%+5.1f %%); prominence %4.1f / %4.1f dB\n", f0, found.frequency,
                     expected.frequency, 100.0 * (found.frequency / expected.frequency - 1.0), found.prominence, expected.prominence);
    }
}

// Mean change per 10 ms of the levels of partials 1-6 in 40 ms windows.
double warble (const Signal& y, const Cycles& cycles, double fundamentalHz, size_t from, size_t to)
{
    return levelWarble (y, followFundamental (y, cycles, rate, fundamentalHz), from, to, static_cast<size_t> (0.04 * rate),
                        static_cast<size_t> (0.01 * rate));
}

void partialWarble()
{
    std::printf ("\n4. Partial-level warble on a 220 Hz sawtooth with vibrato +-50 cents at 5.5 Hz: mean change per 10 ms of\n"
                 "   partials 1-6 (dB; target <= 0.5)\n");
    VowelTone tone = sungA (220.0, 50.0);
    tone.resonances.clear();
    const auto input = tone.render (rate, 3.0);
    const size_t from = latency() + static_cast<size_t> (0.4 * rate), to = input.samples.size() - latency() / 2;
    std::printf ("   input itself: %.2f\n", warble (input.samples, input.cycles, 220.0, from, to));
    for (double semitones : { 4.0, 7.0, -12.0 })
    {
        const double ratio = semitoneRatio (semitones);
        const auto out = shift (input.samples, ratio);
        std::printf ("   %+3.0f semitones: %.2f\n", semitones,
                     warble (out, shiftedCycles (input.cycles, ratio, latency()), 220.0 * ratio, from, to));
    }
}

Signal readVoice (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->sampleRate != rate)
        return {};
    juce::AudioBuffer<float> audio (1, static_cast<int> (reader->lengthInSamples));
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, false);
    Signal samples (audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples());
    samples.resize (samples.size() + latency() + static_cast<size_t> (0.1 * rate), 0.0f);
    return samples;
}

std::vector<juce::File> recordedVoices()
{
    std::vector<juce::File> files;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File (voiceFolder), false, "*.wav"))
        if (entry.getFile().getFileNameWithoutExtension() != "Noise")
            files.push_back (entry.getFile());
    std::sort (files.begin(), files.end());
    return files;
}

// YIN on 30 ms at the given centre; 0 when the frame is not clearly periodic.
double pitchAt (const Signal& y, size_t centre)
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

void realVoice()
{
    std::printf ("\n5. Real spoken voice (%s), +7 semitones, formants compensated: voiced frames whose output f0 is\n"
                 "   within +-25 cents of input f0 x ratio (target >= 88 %%)\n", voiceFolder);
    const auto files = recordedVoices();
    if (files.empty())
    {
        std::printf ("   no recordings found: install alsa-utils\n");
        return;
    }
    const double ratio = semitoneRatio (7.0);
    int voiced = 0, inTune = 0;
    std::vector<double> errors;
    for (const auto& file : files)
    {
        const auto input = readVoice (file);
        const auto output = shift (input, ratio);
        float loudest = 0.0f;
        for (float s : input)
            loudest = std::max (loudest, std::abs (s));
        int fileVoiced = 0, fileInTune = 0;
        for (size_t centre = static_cast<size_t> (0.02 * rate); centre + latency() < input.size(); centre += static_cast<size_t> (0.01 * rate))
        {
            double energy = 0.0;
            for (size_t n = centre - 480; n < centre + 480; ++n)
                energy += double (input[n]) * input[n];
            if (std::sqrt (energy / 960.0) < 0.03 * loudest)
                continue;
            const double f = pitchAt (input, centre);
            if (f <= 0.0)
                continue;
            ++fileVoiced;
            const double g = pitchAt (output, centre + latency());
            const double cents = g > 0.0 ? 1200.0 * std::log2 (g / (f * ratio)) : 1.0e9;
            if (std::abs (cents) <= 25.0)
                ++fileInTune;
        }
        std::printf ("   %-16s %3d voiced frames, %5.1f %% in tune\n", file.getFileName().toRawUTF8(), fileVoiced,
                     100.0 * fileInTune / std::max (fileVoiced, 1));
        voiced += fileVoiced;
        inTune += fileInTune;
    }
    std::printf ("   all: %d voiced frames, %.1f %% in tune\n", voiced, 100.0 * inTune / std::max (voiced, 1));
}

// A grey-scale spectrogram up to 4 kHz, 60 dB deep, louder is darker.
void writeSpectrogram (const Signal& y, const juce::File& file)
{
    constexpr int size = 2048, hop = 120, height = 400;
    constexpr double topHz = 4000.0;
    const int width = static_cast<int> (y.size() / hop);
    juce::Image image (juce::Image::RGB, width, height, true);
    std::vector<float> frame (size);
    std::vector<fftwf_complex> spectrum (size / 2 + 1);
    const fftwf_plan plan = fftwf_plan_dft_r2c_1d (size, frame.data(), spectrum.data(), FFTW_ESTIMATE);
    std::vector<std::vector<double>> columns;
    double loudest = 1.0e-30;
    for (int x = 0; x < width; ++x)
    {
        for (int i = 0; i < size; ++i)
        {
            const long n = long (x) * hop + i - size / 2;
            frame[static_cast<size_t> (i)] = n >= 0 && size_t (n) < y.size()
                                                 ? y[static_cast<size_t> (n)] * static_cast<float> (0.5 - 0.5 * std::cos (twoPi * i / size))
                                                 : 0.0f;
        }
        fftwf_execute (plan);
        std::vector<double> column (height);
        for (int r = 0; r < height; ++r)
        {
            const auto k = static_cast<size_t> (r * (topHz / height) * size / rate);
            column[static_cast<size_t> (r)] = double (spectrum[k][0]) * spectrum[k][0] + double (spectrum[k][1]) * spectrum[k][1];
            loudest = std::max (loudest, column[static_cast<size_t> (r)]);
        }
        columns.push_back (column);
    }
    fftwf_destroy_plan (plan);
    for (int x = 0; x < width; ++x)
        for (int r = 0; r < height; ++r)
        {
            const double db = decibels (columns[static_cast<size_t> (x)][static_cast<size_t> (r)] / loudest);
            const auto v = static_cast<juce::uint8> (255.0 * std::clamp (-db / 60.0, 0.0, 1.0));
            image.setPixelAt (x, height - 1 - r, juce::Colour (v, v, v));
        }
    juce::FileOutputStream stream (file);
    stream.setPosition (0);
    stream.truncate();
    juce::PNGImageFormat().writeImageToStream (image, stream);
}

void writeWave (const Signal& y, const juce::File& file)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate, 1, 16, {}, 0));
    if (writer == nullptr)
        return;
    const float* channels[] { y.data() };
    writer->writeFromFloatArrays (channels, 1, static_cast<int> (y.size()));
}

void writeSpectrograms (const juce::File& folder)
{
    folder.createDirectory();
    const auto files = recordedVoices();
    if (files.empty())
        return;
    const auto input = readVoice (files.front());
    writeSpectrogram (input, folder.getChildFile ("input.png"));
    writeWave (input, folder.getChildFile ("input.wav"));
    for (int v = 0; v < numVoices; ++v)
    {
        const auto out = throughEngine (input, v, 0.5f);
        const auto name = juce::String (VoiceTable[static_cast<size_t> (v)].id);
        writeSpectrogram (out, folder.getChildFile (name + ".png"));
        writeWave (out, folder.getChildFile (name + ".wav"));
    }
    std::printf ("\nSpectrograms and audio of %s through every voice are in %s\n", files.front().getFileName().toRawUTF8(),
                 folder.getFullPathName().toRawUTF8());
}
void guards()
{
    std::printf ("\nGuards: steady-tone pitch (target within +-1 cent at every ratio), ratio 1 signal-to-error (>= 110 dB),\n"
                 "latency (one block)\n   cents by ratio:");
    const auto steady = sungA (220.0, 0.0).render (rate, 2.0);
    const size_t from = latency() + static_cast<size_t> (0.4 * rate), to = steady.samples.size() - latency() / 2;
    double worst = 0.0;
    for (int i = 0; i <= 16; ++i)
    {
        const double ratio = 0.5 + 0.1 * i;
        const auto out = shift (steady.samples, ratio);
        const auto followed = followFundamental (out, shiftedCycles (steady.cycles, ratio, latency()), rate, 220.0 * ratio);
        const double hz = (followed[to] - followed[from]) * rate / double (to - from);
        const double cents = 1200.0 * std::log2 (hz / (220.0 * ratio));
        worst = std::max (worst, std::abs (cents));
        std::printf (" %.1f:%+.2f", ratio, cents);
    }
    std::printf ("\n   worst %.2f cents\n", worst);

    const auto out = shift (steady.samples, 1.0);
    double signal = 0.0, error = 0.0;
    for (size_t n = from; n < to; ++n)
    {
        const double expected = steady.samples[n - latency()];
        signal += expected * expected;
        error += (out[n] - expected) * (out[n] - expected);
    }
    PitchShifter shifter;
    shifter.configure (1, blockSamples(), intervalSamples(), false);
    std::printf ("   ratio 1: %.1f dB; latency %d + %d samples\n", decibels (signal) - decibels (error), shifter.inputLatency(),
                 shifter.outputLatency());
}
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::printf ("Sound of the harmony voices: 48 kHz, the shifter configured as the voices configure it, %d-sample calls\n", callSize);
    octaveUp();
    preEcho();
    octaveDownFormant();
    partialWarble();
    realVoice();
    guards();
    if (argc == 3 && std::string (argv[1]) == "--spectrograms")
        writeSpectrograms (juce::File (argv[2]));
    return 0;
}
