#pragma once

#include "engine/HarmonyVoice.h"
#include "processor/HarmonySettings.h"

#include <array>
#include <vector>

// What one voice is told for one chunk.
struct VoiceParams
{
    bool enabled = false;
    float semitones = 0.0f;
    float formantFactor = 1.0f;
    float humanize = 0.0f;
    float volume = 0.0f;
    float pan = 0.0f;     // -1 left .. +1 right
};

// Semitones from note to the scale note degreeSteps degrees away from the scale degree
// nearest to it; scale 0 is major, anything else minor. Ties go to the lower degree.
int diatonicInterval (int note, int key, int scale, int degreeSteps);

// The parameters of voice `voice` when the harmony is built on `note`.
VoiceParams makeVoiceParams (int voice, int note, const HarmonySettings& settings);

// Tracks the sung note of a mono signal (YIN on a decimated copy, with hysteresis) and
// drives the five harmony voices in it. Sized in prepare(); process() allocates nothing.
class HarmonyEngine
{
public:
    struct AnalysisSizes
    {
        int decimation;
        double analysisRate;
        int minLag;
        int maxLag;
        int window;
        int frameSize;
        int hop;
    };

    HarmonyEngine() = default;

    // Also resets the note tracker and re-seeds every voice.
    void prepare (double sampleRate);

    // Forgets everything heard so far without allocating: the note tracker starts over
    // and every voice falls silent, to fade in again from fresh input.
    void reset();

    // Feeds the pitch tracker; true when a frame was analysed during the call, voiced or not.
    bool detectPitch (const float* mono, int numSamples);

    // One analysed frame's pitch (0 when unvoiced) into the note tracker.
    void trackNote (float framePitchHz);

    // Voice i adds numSamples (at most 256) into outL[i] and outR[i]; the caller zeroes them.
    void process (const float* mono, int numSamples, const HarmonySettings& settings,
                  float* const* outL, float* const* outR);

    // The shifter delay of every voice path, before each voice's own humanize delay.
    int getLatencySamples() const;

    // The note the harmony is built on: the held note, or the key's C4-octave tonic before any.
    int harmonyNote (const HarmonySettings& settings) const;

    int getTrackedNote() const { return trackedNote; }
    int getHeldNote() const { return heldNote; }
    float getPitchHz() const { return pitchHz; }
    AnalysisSizes getAnalysisSizes() const;

private:
    void analyseFrame();

    int decimation = 2;
    double analysisRate = 24000.0;
    int minLag = 24;
    int maxLag = 370;
    int window = 480;
    int frameSize = 852;
    int hop = 240;
    std::vector<float> ring;
    std::vector<float> frame;
    std::vector<float> cmnd;
    int ringPos = 0;
    int decimCount = 0;
    int hopCount = 0;
    float decimSum = 0.0f;
    float pitchHz = 0.0f;
    std::array<float, HarmonyVoice::maxChunkSamples> usableInput {};  // the chunk, unusable samples silenced
    std::array<HarmonyVoice, numVoices> voices;
    int trackedNote = -1;
    int heldNote = -1;
    int candidateNote = -1;
    int candidateCount = 0;
    int unvoicedFrames = 0;
};
