#pragma once

// Phase-vocoder pitch and formant shifter for one sung voice.
// All allocation and FFT planning happens in configure(); process() is real-time safe.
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

    // ratio: frequency multiplier. tonalityLimit: fraction of the sample rate above which
    // frequencies are moved by a constant offset instead of scaled (0 = no limit).
    void setTransposeFactor (float ratio, float tonalityLimit = 0.0f);

    // compensatePitch true: the input's spectral envelope stays put whatever the ratio,
    // then is scaled by factor. false: the envelope moves with the pitch, scaled by factor.
    void setFormantFactor (float factor, bool compensatePitch = false);

    // With equal counts every call consumes and produces exactly that many samples (1..256).
    void process (const float* const* inputs, int inputSamples, float* const* outputs, int outputSamples);

    // Their sum is the exact, constant delay between input and output.
    int inputLatency() const;
    int outputLatency() const;

private:
    // Implementation state lives here.
};
