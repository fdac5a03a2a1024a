#pragma once

#include "engine/PreEchoGuard.h"

#include <memory>
#include <vector>

class PeakLockedVocoder;

// Phase-vocoder pitch and formant shifter for one sung voice.
// All allocation and FFT planning happens in configure(); process() is real-time safe.
// The delay is exactly one block: a frame is shifted as soon as its last sample is in
// and its output starts with the next sample.
class PitchShifter
{
public:
    PitchShifter();
    ~PitchShifter();

    PitchShifter (const PitchShifter&) = delete;
    PitchShifter& operator= (const PitchShifter&) = delete;

    // STFT with a window of blockSamples and a hop of intervalSamples.
    void configure (int channels, int blockSamples, int intervalSamples, bool splitComputation = false);

    // Clears all history: output is silence until new input has passed through.
    void reset();

    // As reset(), with the first frame after samplesUntilFrame samples (1 .. interval) in
    // place of a whole interval. Shifters that run side by side can so take turns with
    // their frames; each one's delay and sound stay exactly the same.
    void reset (int samplesUntilFrame);

    // ratio: frequency multiplier. tonalityLimit: fraction of the sample rate above which
    // frequencies are moved by a constant offset instead of scaled (0 = no limit).
    void setTransposeFactor (float ratio, float tonalityLimit = 0.0f);

    // compensatePitch true: the input's spectral envelope stays put whatever the ratio,
    // then is scaled by factor. false: the envelope moves with the pitch, scaled by factor.
    void setFormantFactor (float factor, bool compensatePitch = false);

    // With equal counts every call consumes and produces exactly that many samples (1..256).
    // An input sample that is no audio (a NaN, an infinity, far beyond full scale) counts as silence.
    void process (const float* const* inputs, int inputSamples, float* const* outputs, int outputSamples);

    // Their sum is the exact, constant delay between input and output.
    int inputLatency() const;
    int outputLatency() const;

private:
    struct Channel
    {
        std::vector<float> input;   // the latest block of input, oldest first
        std::vector<float> output;  // overlap-added output, next sample first
        std::unique_ptr<PeakLockedVocoder> vocoder;
        PreEchoGuard guard;
    };

    void shiftFrame();

    int blockSize = 0;
    int hopSize = 0;
    int filled = 0;  // samples since the last frame
    std::vector<float> analysisWindow, synthesisWindow;
    std::vector<float> frame, shifted;
    std::vector<Channel> channelStates;

    float ratio = 1.0f;
    float tonalityLimit = 0.0f;
    float formantFactor = 1.0f;
    bool compensatePitch = false;
};
