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
// guards the hand-over of the writer.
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

    // Message thread. The finished recording's file, complete and closed; an empty File
    // when no recording was running.
    juce::File stop();

    // Audio thread. Offers the block's first one or two of numInputs input channels;
    // true when this block was recorded.
    bool feed (const juce::AudioBuffer<float>& buffer, int numInputs);

    // The thread that prepares the device, never during a block. A recording at another
    // rate than the device's new one ends here, its file complete at its own rate.
    void deviceRateChanged (double sampleRate);

    bool isRecording() const;

    // Message thread. What to tell the user when the disk took the last recording only in
    // part (its file then holds what reached the disk); empty otherwise.
    juce::String diskProblem() const;

    // Non-null exactly while a recording runs.
    std::atomic<RecordingFifo*> activeWriter { nullptr };
    // Input samples offered to the writer, also those its FIFO had no room for.
    std::atomic<juce::int64> recordedSamples { 0 };
    // Largest input magnitude since the editor last exchanged it with 0.
    std::atomic<float> inputPeak { 0.0f };

private:
    void handleAsyncUpdate() override;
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
    bool restoreMuteInput = false;
    // Refers to the standalone program's "Mute audio input" option that the start switched
    // off, so the stop can switch it on even while the framework is tearing its holder down.
    juce::Value mutedInputOption;
    // Raised by the file stream of the current recording when the disk refuses a write.
    std::atomic<bool> writeFailed { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputRecorder)
};

// The standalone program's "Mute audio input" option; null in the plug-in and whenever
// the framework's standalone holder does not exist.
juce::Value* getStandaloneMuteInput();
