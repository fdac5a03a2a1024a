/*
 * Keeps audio, rate, length and preview position in step by changing all four within one hold of
 * the lock.
 */
#include "processor/PlaybackCopy.h"

PlaybackCopy::PlaybackCopy (std::atomic<int>& positionToRestart)
    : previewPosition (positionToRestart)
{
}

void PlaybackCopy::swapIn (juce::AudioBuffer<float> newAudio, double newSampleRate)
{
    {
        const juce::ScopedLock hold (lock);
        std::swap (audio, newAudio);
        sampleRate = newSampleRate;
        length = audio.getNumSamples();
        previewPosition = 0;
    }
}
