#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

// The take resampled to the device's rate, which the preview plays. It is replaced only
// as a whole, under its lock, together with its rate; the audio thread only tries the
// lock and reads the copy while it holds it.
class PlaybackCopy
{
public:
    // previewPosition is restarted with every replacement, under the lock, so a block
    // never carries a position into a copy it was not meant for.
    explicit PlaybackCopy (std::atomic<int>& previewPosition);

    // Never on the audio thread. The lock is held only to exchange the buffers: the old
    // copy is freed after it is released, so its holder never frees memory.
    void swapIn (juce::AudioBuffer<float> audio, double sampleRate);

    const juce::CriticalSection& getLock() const { return lock; }
    // Read under the lock by any thread other than the one that swaps.
    const juce::AudioBuffer<float>& getAudio() const { return audio; }
    const double& getSampleRate() const { return sampleRate; }

    // The copy's length without the lock, for the playhead.
    int getLength() const { return length.load(); }

private:
    std::atomic<int>& previewPosition;
    juce::CriticalSection lock;
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    std::atomic<int> length { 0 };

    JUCE_DECLARE_NON_COPYABLE (PlaybackCopy)
};
