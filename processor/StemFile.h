#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

// One stem while it is rendered: a stereo 24-bit WAV file that takes its audio a slice at
// a time, so that a stem of any length needs no more memory than one slice. Writing a
// slice allocates nothing. A file that is not finished is deleted, never left cut short.
class StemFile
{
public:
    static constexpr int sliceSamples = 8192;

    StemFile() = default;
    ~StemFile();

    StemFile (const StemFile&) = delete;
    StemFile& operator= (const StemFile&) = delete;

    // Replaces any earlier file of this name. False with the reason in error.
    bool open (const juce::File& file, double sampleRate, juce::String& error);

    // Where the next slice is put together, channel 0 or 1, sliceSamples long.
    float* slice (int channel) { return pending.getWritePointer (channel); }

    // The first `samples` of the slice into the file. False with the reason in error.
    bool writeSlice (int samples, juce::String& error);

    // The last buffered bytes and the final header on the disk, and the file as long as
    // what was written into it. False with the reason in error, and the file deleted.
    bool finish (juce::String& error);

    // Closes and deletes the file.
    void discard();

    const juce::File& file() const { return target; }

private:
    juce::File target;
    juce::FileOutputStream* stream = nullptr;  // owned by the writer
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::AudioBuffer<float> pending { 2, sliceSamples };
    std::vector<int> converted = std::vector<int> (2 * (size_t) sliceSamples);
};
