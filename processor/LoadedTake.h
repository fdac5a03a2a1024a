#pragma once

#include "processor/PlaybackCopy.h"
#include "processor/TakeFileReader.h"

#include <atomic>

// The one take the processor holds: its audio at the file's rate, the file it came from
// and its playback copy at the device's rate.
//
// The take is replaced only on the message thread, which therefore reads it freely.
// The copy is rebuilt also from prepareToPlay, on whatever thread the host calls it, so
// replacing the take and rebuilding its copy are serialised by a hand-over lock that the
// audio thread never takes: a rebuild always reads a whole take, and the copy that ends
// up playing is always the current take's at the current device rate.
class LoadedTake
{
public:
    // deviceRate is the rate of the last prepareToPlay, 0 before the device has run;
    // previewPosition is restarted whenever the copy is replaced.
    LoadedTake (const std::atomic<double>& deviceRate, std::atomic<int>& previewPosition);

    // Message thread. Makes the new take's copy for the device (for the file's own rate
    // before the device has run) and then replaces take and copy together. Throws
    // std::bad_alloc, with nothing changed, when there is no memory for the copy.
    void replace (TakeAudio take, const juce::File& file);

    // Any thread but the audio thread. Rebuilds the copy for the device rate when a take is
    // loaded and its copy is more than half a hertz away from it.
    void followDeviceRate();

    // Any thread but the audio thread. Rebuilds the copy for sampleRate.
    void rebuildPlaybackCopy (double sampleRate);

    // Message thread: what only the message thread changes.
    const juce::AudioBuffer<float>& getAudio() const { return audio; }
    const double& getSampleRate() const { return sampleRate; }
    const juce::File& getFile() const { return file; }

    const PlaybackCopy& getPlaybackCopy() const { return playback; }

private:
    double playbackRateFor (double fileRate) const;

    const std::atomic<double>& deviceRate;
    juce::CriticalSection handOverLock;
    juce::AudioBuffer<float> audio;
    double sampleRate = 48000.0;
    juce::File file;
    PlaybackCopy playback;

    JUCE_DECLARE_NON_COPYABLE (LoadedTake)
};
