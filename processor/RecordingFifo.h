#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// Hands blocks from the audio thread to a file writer that runs on a time-slice thread,
// in place of the framework's threaded writer: that one wakes its thread on every block,
// which takes a lock on the audio thread. This one never locks or allocates in write();
// its thread looks for new samples every few milliseconds instead.
class RecordingFifo : private juce::TimeSliceClient
{
public:
    // Takes ownership of writer; the FIFO holds fifoSamples samples per channel. After
    // every headerIntervalSamples samples written the writer brings its file's header up
    // to date (0: only when it is deleted).
    RecordingFifo (juce::AudioFormatWriter* writer, juce::TimeSliceThread& thread, int fifoSamples,
                   int headerIntervalSamples = 0);

    // Writes what the FIFO still holds, then deletes the writer (which completes its file).
    ~RecordingFifo() override;

    // Audio thread. One pointer per channel of the writer. False, and nothing is kept,
    // when the FIFO has no room for the whole block.
    bool write (const float* const* data, int numSamples);

private:
    int useTimeSlice() override;

    // Moves what is ready (at most a quarter of the FIFO) into the file; the samples moved.
    int writePending();

    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::TimeSliceThread& thread;
    juce::AbstractFifo fifo;
    juce::AudioBuffer<float> buffer;
    const int headerInterval;
    int samplesSinceHeader = 0;

    JUCE_DECLARE_NON_COPYABLE (RecordingFifo)
};
