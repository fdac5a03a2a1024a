/*
 * Resamples a take to the device's rate and installs the result as the playback copy. A new take
 * is resampled before it is swapped in; a changed device rate resamples the stored take again.
 * Both paths finish under the same lock.
 */
#include "processor/LoadedTake.h"

#include "processor/TakeBuffers.h"

#include <cmath>

namespace
{
constexpr double playbackRateTolerance = 0.5;
}

LoadedTake::LoadedTake (const std::atomic<double>& rateOfDevice, std::atomic<int>& previewPosition)
    : deviceRate (rateOfDevice), playback (previewPosition)
{
}

double LoadedTake::playbackRateFor (double fileRate) const
{
    const double rate = deviceRate.load();
    return rate > 0.0 ? rate : fileRate;
}

void LoadedTake::replace (TakeAudio take, const juce::File& newFile)
{
    // The copy is made outside the hand-over lock, so a prepareToPlay meanwhile is not
    // held up by it; a device rate that changed in between is caught under the lock.
    double copyRate = playbackRateFor (take.sampleRate);
    auto copy = resampleBuffer (take.audio, take.sampleRate, copyRate);

    const juce::ScopedLock handOver (handOverLock);

    if (const double rate = playbackRateFor (take.sampleRate); std::abs (rate - copyRate) > playbackRateTolerance)
    {
        // The device moved on meanwhile, say from 44100 to 48000 Hz. The take is still in the
        // parameter, so this starts from its own audio and not from the first copy.
        copy = resampleBuffer (take.audio, take.sampleRate, rate);
        copyRate = rate;
    }

    // Both resamplings, which can throw, come before this first change to a member. The old audio
    // leaves in the parameter and is freed after the lock is released.
    std::swap (audio, take.audio);
    sampleRate = take.sampleRate;
    file = newFile;
    playback.swapIn (std::move (copy), copyRate);
}

void LoadedTake::followDeviceRate()
{
    const juce::ScopedLock handOver (handOverLock);
    const double rate = deviceRate.load();

    if (audio.getNumSamples() > 0 && std::abs (playback.getSampleRate() - rate) > playbackRateTolerance)
        playback.swapIn (resampleBuffer (audio, sampleRate, rate), rate);
}

void LoadedTake::rebuildPlaybackCopy (double rate)
{
    const juce::ScopedLock handOver (handOverLock);
    playback.swapIn (resampleBuffer (audio, sampleRate, rate), rate);
}
