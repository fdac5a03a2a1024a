/*
 * Repairs, checks and resamples whole audio buffers channel by channel: the two repairs work in
 * place, the level check only reads, and resampling returns a buffer of its own.
 */
#include "processor/TakeBuffers.h"

#include "engine/UsableSamples.h"

#include <algorithm>
#include <cmath>

void silenceUnusableSamples (juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        float* samples = buffer.getWritePointer (c);
        std::transform (samples, samples + buffer.getNumSamples(), samples, usableOrSilence);
    }
}

bool staysWithinTakeLevel (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const float* samples = buffer.getReadPointer (c);
        // Asking for <= makes NaN fail, since it compares false with everything; a sample of
        // exactly 16 passes, and so does an empty buffer.
        if (! std::all_of (samples, samples + buffer.getNumSamples(), [] (float x) { return std::abs (x) <= loudestTakeSample; }))
            return false;
    }
    return true;
}

void fixDeadStereoChannel (juce::AudioBuffer<float>& buffer)
{
    if (buffer.getNumChannels() != 2 || buffer.hasBeenCleared())
        return;

    const int length = buffer.getNumSamples();
    const float a = buffer.getMagnitude (0, 0, length);
    const float b = buffer.getMagnitude (1, 0, length);
    // Relative to the louder side: against a peak of 0.5, a channel counts as dead below 0.01.
    constexpr float deadBelow = 0.02f;

    if (a > 0.0f && b < deadBelow * a)
        buffer.copyFrom (1, 0, buffer, 0, 0, length);
    else if (b > 0.0f && a < deadBelow * b)
        buffer.copyFrom (0, 0, buffer, 1, 0, length);
}

juce::AudioBuffer<float> resampleBuffer (const juce::AudioBuffer<float>& source, double sourceRate, double targetRate)
{
    if (std::abs (sourceRate - targetRate) < 0.5)
        return source;

    // Source samples per output sample: 96000 to 48000 gives 2, so 1000 samples become 500.
    const double ratio = sourceRate / targetRate;
    const int sourceLength = source.getNumSamples();
    const int outLength = (int) std::floor ((double) sourceLength / ratio);

    juce::AudioBuffer<float> result (source.getNumChannels(), std::max (1, outLength));
    // When outLength rounds down to 0, the one sample kept is written by nothing else and must be
    // silence.
    result.clear();

    for (int channel = 0; channel < source.getNumChannels(); ++channel)
    {
        // The interpolator remembers the last samples it read, so each channel needs a new one or
        // it would start with the previous channel's end.
        juce::LagrangeInterpolator interpolator;
        interpolator.process (ratio, source.getReadPointer (channel), result.getWritePointer (channel),
                              outLength, sourceLength, 0);
    }

    return result;
}
