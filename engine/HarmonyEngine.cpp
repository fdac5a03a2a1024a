/*
 * Follows the sung note and tells the voices which interval to shift by. Incoming samples are
 * cleaned, averaged down to a lower rate and gathered in a ring; once per hop the ring is analysed
 * for a pitch, which trackNote turns into a stable note. From that note and the settings,
 * makeVoiceParams derives new parameters for every voice on each chunk. Partial groups and hops
 * carry over between calls, so prepare must run first to size the buffers.
 */
#include "engine/HarmonyEngine.h"

#include "engine/UsableSamples.h"
#include "engine/Yin.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double decimateBy4AboveRate = 60000.0;
constexpr double gateRms = 0.003;
constexpr float hysteresisSemitones = 0.65f;
constexpr int confirmationsToSwitch = 2;
// Frames come about every 10 ms, so this is roughly a quarter of a second.
constexpr int unvoicedFramesToForget = 25;
}

int diatonicInterval (int note, int key, int scale, int degreeSteps)
{
    const auto& table = scale != 0 ? minorScale : majorScale;
    // The second modulo keeps the pitch class in 0..11 when the note lies below the key: -1
    // becomes 11.
    const int pc = ((note - key) % 12 + 12) % 12;

    int degree = 0;
    int bestDistance = 99;

    for (int d = 0; d < 7; ++d)
    {
        const int distance = std::abs (pc - table[(size_t) d]);
        // Distance around the octave: pitch class 11 is 1 away from 0, not 11.
        const int folded = std::min (distance, 12 - distance);

        if (folded < bestDistance)
        {
            bestDistance = folded;
            degree = d;
        }
    }

    const int t = degree + degreeSteps;
    // Division rounded down, also for negative steps: t = -1 gives octave -1 and degree 6, t = -7
    // gives octave -1 and degree 0.
    const int octaves = t >= 0 ? t / 7 : -((-t + 6) / 7);
    const int r = t - 7 * octaves;

    // Measured between two scale degrees, so a note sung off the scale keeps its deviation in the
    // harmony.
    return 12 * octaves + table[(size_t) r] - table[(size_t) degree];
}

VoiceParams makeVoiceParams (int voice, int note, const HarmonySettings& settings)
{
    const auto& row = VoiceTable[(size_t) voice];
    // The value indexes a table of factors, so it is clamped first; voice is used as an index
    // unchecked and must be valid.
    const int gender = std::clamp (settings.gender[voice], 0, 2);

    VoiceParams params;
    params.enabled = settings.on[voice];
    params.semitones = (float) diatonicInterval (note, settings.key, settings.scale, row.degreeSteps);
    params.formantFactor = formantFactors[(size_t) gender];
    params.humanize = settings.humanize;
    params.volume = settings.volume[voice];
    params.pan = row.pan * settings.width;
    return params;
}

void HarmonyEngine::prepare (double sampleRate)
{
    // Both 48 and 96 kHz end up at 24 kHz. There the lags run from 24 to 371 samples (about 1000
    // down to 65 Hz), the window is 480, the frame 853 and the hop 240.
    decimation = sampleRate > decimateBy4AboveRate ? 4 : 2;
    analysisRate = sampleRate / decimation;
    minLag = std::max (2, (int) (analysisRate / 1000.0));
    maxLag = 2 + (int) (analysisRate / 65.0);
    window = (int) (analysisRate * 0.02);
    // Room for a window shifted by the longest lag, plus two samples.
    frameSize = maxLag + 2 + window;
    hop = std::max (1, (int) (analysisRate * 0.01));

    ring.assign ((size_t) frameSize, 0.0f);
    frame.assign ((size_t) frameSize, 0.0f);
    cmnd.assign ((size_t) maxLag + 2, 0.0f);

    // Each voice runs its shifter's frame in its own part of the interval: together in one
    // chunk they cost a small block many times the mean.
    for (int i = 0; i < numVoices; ++i)
        voices[(size_t) i].prepare (sampleRate, 1234 + 77 * i, (double) i / numVoices);

    reset();
}

void HarmonyEngine::reset()
{
    std::fill (ring.begin(), ring.end(), 0.0f);
    // The first analysis after a reset comes one hop later, when the rest of the ring is still
    // zeros.
    ringPos = decimCount = hopCount = 0;
    decimSum = 0.0f;
    pitchHz = 0.0f;

    for (auto& voice : voices)
        voice.reset();

    trackedNote = heldNote = candidateNote = -1;
    candidateCount = unvoicedFrames = 0;
}

HarmonyEngine::AnalysisSizes HarmonyEngine::getAnalysisSizes() const
{
    return { decimation, analysisRate, minLag, maxLag, window, frameSize, hop };
}

bool HarmonyEngine::detectPitch (const float* mono, int numSamples)
{
    bool analysed = false;

    for (int i = 0; i < numSamples; ++i)
    {
        // Plain averaging of non-overlapping groups is the only low-pass before the analysis.
        decimSum += mono[i];
        if (++decimCount < decimation)
            continue;

        ring[(size_t) ringPos] = decimSum / (float) decimation;
        ringPos = (ringPos + 1) % frameSize;
        decimSum = 0.0f;
        decimCount = 0;

        if (++hopCount < hop)
            continue;

        hopCount = 0;
        analyseFrame();
        analysed = true;
    }

    return analysed;
}

void HarmonyEngine::analyseFrame()
{
    // After a write ringPos points at the oldest sample, so this unrolls the ring in time order.
    for (int j = 0; j < frameSize; ++j)
        frame[(size_t) j] = ring[(size_t) ((ringPos + j) % frameSize)];

    double energy = 0.0;
    for (const float x : frame)
        energy += (double) x * (double) x;

    // A frame this quiet counts as unvoiced and skips the pitch search.
    if (std::sqrt (energy / frameSize) < gateRms)
    {
        pitchHz = 0.0f;
        return;
    }

    yin::difference (frame.data(), window, maxLag, cmnd.data());
    yin::normalise (cmnd.data(), maxLag);
    const float lag = yin::bestLag (cmnd.data(), minLag, maxLag);

    // At 24 kHz a lag of 60 samples is 400 Hz; a lag of zero or less means no pitch was found.
    pitchHz = lag > 0.0f ? (float) (analysisRate / (double) lag) : 0.0f;
}

void HarmonyEngine::trackNote (float framePitchHz)
{
    if (framePitchHz <= 0.0f)
    {
        // Short gaps keep the note on screen; the harmony keeps it through any silence.
        if (++unvoicedFrames > unvoicedFramesToForget)
            trackedNote = -1;
        return;
    }

    unvoicedFrames = 0;
    // Fractional MIDI note number: 440 Hz is 69.
    const float m = 12.0f * std::log2 (framePitchHz / 440.0f) + 69.0f;
    const int c = (int) std::lround (m);

    // With nothing tracked the first voiced frame is taken at once, without confirmation.
    if (trackedNote < 0)
    {
        trackedNote = heldNote = c;
        candidateCount = 0;
    }
    else if (c == trackedNote || std::abs (m - (float) trackedNote) <= hysteresisSemitones)
    {
        heldNote = trackedNote;
        // A frame back near the tracked note cancels the count, so a switch needs two fresh
        // sightings. Unvoiced frames leave the count alone.
        candidateCount = 0;
    }
    else if (c == candidateNote)
    {
        if (++candidateCount >= confirmationsToSwitch)
        {
            trackedNote = heldNote = c;
            candidateCount = 0;
        }
        else
        {
            heldNote = trackedNote;
        }
    }
    else
    {
        candidateNote = c;
        candidateCount = 1;
        heldNote = trackedNote;
    }
}

int HarmonyEngine::harmonyNote (const HarmonySettings& settings) const
{
    return heldNote >= 0 ? heldNote : settings.key + 60;
}

void HarmonyEngine::process (const float* mono, int numSamples, const HarmonySettings& settings,
                             float* const* outL, float* const* outR)
{
    // The chunk must fit the fixed-size usableInput. Tracker and voices both read this copy, so an
    // unusable sample reaches neither.
    std::transform (mono, mono + numSamples, usableInput.begin(), usableOrSilence);
    const float* input = usableInput.data();

    // Called only after an analysis; otherwise the unvoiced count would run in chunks instead of
    // frames.
    if (detectPitch (input, numSamples))
        trackNote (pitchHz);

    const int note = harmonyNote (settings);

    // Switched-off voices run too: each decides itself whether to fade out or skip.
    for (int i = 0; i < numVoices; ++i)
        voices[(size_t) i].process (input, numSamples, outL[i], outR[i], makeVoiceParams (i, note, settings));
}

int HarmonyEngine::getLatencySamples() const
{
    return voices[0].getLatencySamples();
}
