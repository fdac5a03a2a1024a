#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include "processor/RecordingFifo.h"

#include <atomic>
#include <functional>
#include <memory>

// Records the processor's input into a 24-bit WAV file. The block callback offers each
// block to the writer's FIFO, the recording thread drains it into the file and keeps the
// header current, so a process that dies mid-recording leaves a file that loads. The
// message thread starts and stops a recording; the audio thread only tries the lock that
// guards the hand-over of the writer. A recording also ends by itself: at the time limit,
// when the device changes its rate, and when the disk refuses its file.
class InputRecorder : private juce::AsyncUpdater
{
public:
    // whenStarting runs on the message thread once the file is open, just before the
    // recording starts.
    explicit InputRecorder (std::function<void()> whenStarting);
    ~InputRecorder() override;

    // Message thread. Records into a new file in folder named after the time; true also
    // while a recording already runs. A refusal fills error and changes nothing else.
    bool start (const juce::File& folder, double sampleRate, int channels, juce::String& error);

    // Message thread. Ends the recording if it still runs and hands over its file,
    // complete and closed: that of the recording started since the last stop, also when
    // it ended by itself; an empty File when there is none.
    juce::File stop();

    // Audio thread. Offers the block's first one or two of numInputs input channels;
    // true when this block, or its part up to the time limit, was recorded, and when a
    // recording runs that the block could not reach.
    bool feed (const juce::AudioBuffer<float>& buffer, int numInputs);

    // Audio thread, after feed. True from the end of a recording whose start switched the
    // standalone program's input mute off until that mute is back in force, as the
    // framework applies it some time after the option changes: the live input would reach
    // the speakers until then.
    bool awaitsInputMute();

    // The thread that prepares the device, never during a block. A recording at another
    // rate than the device's new one ends here, its file complete at its own rate.
    void deviceRateChanged (double sampleRate);

    // True exactly while a recording runs: the audio thread offers it the input.
    bool isRecording() const;

    // Message thread. A recording started since the last stop: it runs, or it ended by
    // itself and its file waits for the stop.
    bool isUnfinished() const;

    // Message thread. The length of the input offered to the last recording.
    double recordedSeconds() const;

    // Message thread, after a stop. Why the last recording ended before the user stopped
    // it, or why its file holds only part of it (it then holds what reached the disk);
    // empty when neither happened.
    juce::String endProblem() const;

    // Non-null exactly while a recording runs.
    std::atomic<RecordingFifo*> activeWriter { nullptr };
    // Input samples offered to the writer, also those its FIFO had no room for.
    std::atomic<juce::int64> recordedSamples { 0 };
    // Largest input magnitude since the editor last exchanged it with 0.
    std::atomic<float> inputPeak { 0.0f };

private:
    void handleAsyncUpdate() override;
    // With recordingLock held. Ends the recording for the audio thread.
    void withdrawWriter();
    // Any thread. The file stream's answer to a write the disk refused.
    void writeRefused();
    // Message thread. Closes the file of a recording whose writer was withdrawn and
    // switches the standalone input mute back on.
    void finishWithdrawnRecording();

    std::function<void()> whenStarting;
    juce::TimeSliceThread recordingThread { "Harmora - gravacao" };
    std::unique_ptr<RecordingFifo> recordingWriter;
    // Guards the hand-over of activeWriter; the audio thread only tries it.
    juce::CriticalSection recordingLock;
    double recordingRate = 0.0;
    // The most samples the current recording may take.
    juce::int64 sampleLimit = 0;
    int recordingChannels = 2;
    juce::File recordingFile;
    bool unfinished = false;
    bool restoreMuteInput = false;
    // Refers to the standalone program's "Mute audio input" option that the start switched
    // off, so the stop can switch it on even while the framework is tearing its holder down.
    juce::Value mutedInputOption;
    // The framework's flag that applies that option, while the current recording keeps it
    // off (null otherwise); guarded by recordingLock.
    const std::atomic<bool>* inputMuteInForce = nullptr;
    // The flag the output waits for since the recording ended, or null.
    std::atomic<const std::atomic<bool>*> awaitedInputMute { nullptr };
    // Raised by the file stream of the current recording when the disk refuses a write.
    std::atomic<bool> writeFailed { false };
    std::atomic<bool> endedByRateChange { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputRecorder)
};

// The standalone program's "Mute audio input" option; null in the plug-in and whenever
// the framework's standalone holder does not exist.
juce::Value* getStandaloneMuteInput();

// The framework's flag that silences the standalone program's input, which follows the
// option above once the option's change message has been delivered; null where it is.
const std::atomic<bool>* getStandaloneInputMuteInForce();
