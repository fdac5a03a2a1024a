#pragma once

#include "engine/PitchShifter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <vector>

struct VoiceParams;

// One harmony voice: shifts the mono input by an interval plus small humanizing
// deviations, delays it a few milliseconds, ramps its gain and pans it into a stereo pair.
// Everything is sized in prepare(); process() allocates nothing.
class HarmonyVoice
{
public:
    // Sizes that prepare() derives from the sample rate.
    struct Sizes
    {
        int blockSamples;
        int intervalSamples;
        int delayLineSamples;
        int gainSteps;
        int delaySteps;
    };

    static Sizes sizesFor (double sampleRate);

    static constexpr int maxChunkSamples = 256;

    HarmonyVoice() = default;

    // Leaves the voice inactive and silent; the seed fixes its humanize values and drift sequence.
    // framePhase (0 .. 1) is where in each shifter interval, counted from here on, the
    // voice runs its costly frame, so that voices of one engine do not all run theirs at once.
    void prepare (double sampleRate, int seed, double framePhase = 0.0);

    // Silences the voice at once without allocating; it starts afresh when next enabled.
    void reset();

    // Adds numSamples (at most maxChunkSamples) into outL and outR; never overwrites them.
    void process (const float* in, int numSamples, float* outL, float* outR, const VoiceParams& params);

    int getLatencySamples() const;
    bool isActive() const { return active; }

    float getDetuneCents() const { return detuneCents; }
    float getDelayMs() const { return delayMs; }
    float getVibratoRate() const { return vibratoRate; }
    float getVibratoPhase() const { return vibratoPhase; }

private:
    void activate (float delaySamples, int samplesBefore);
    float nextVibrato (float dt);
    float nextDrift (float dt);
    void addDelayedAndPanned (int numSamples, float pan, float* outL, float* outR);

    PitchShifter shifter;
    double sampleRate = 48000.0;
    std::vector<float> shifted;
    std::vector<float> delayLine;
    int writePos = 0;
    int interval = 1;
    int frameOffset = 0;  // samples into each interval at which the shifter's frames fall
    int clock = 0;        // samples processed since prepare, modulo the interval
    bool active = false;
    juce::Random random;
    float detuneCents = 0.0f;
    float delayMs = 20.0f;
    float vibratoRate = 5.0f;
    float vibratoPhase = 0.0f;
    float drift = 0.0f;
    float driftTarget = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gain;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> delay;
};
