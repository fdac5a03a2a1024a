#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <unistd.h>

#include "processor/HarmoraProcessor.h"

// A folder of its own under the system's temporary folder, removed with its contents.
struct ScratchFolder
{
    ScratchFolder()
        // CTest runs test programs side by side: the process id keeps their folders apart.
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("harmora-test-" + juce::String ((int) getpid()), ""))
    {
        folder.createDirectory();
    }

    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    juce::File folder;
};

// Writes audio with one of the framework's writers; false when it cannot.
inline bool writeAudioFile (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& audio,
                            double sampleRate, int bitsPerSample = 16, int quality = 0)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), sampleRate,
                                                                             (unsigned int) audio.getNumChannels(),
                                                                             bitsPerSample, {}, quality));
    if (writer == nullptr)
        return false;

    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// channels x length samples of a sine per channel, each channel at its own frequency.
inline juce::AudioBuffer<float> sineBuffer (int channels, int length, double sampleRate, float level = 0.5f)
{
    juce::AudioBuffer<float> buffer (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, level * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * (c + 1) * i / sampleRate));
    return buffer;
}

// channels x length samples of white noise between -0.5 and 0.5, the same for a seed.
inline juce::AudioBuffer<float> noiseBuffer (int channels, int length, int seed)
{
    juce::AudioBuffer<float> buffer (channels, length);
    juce::Random random (seed);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, random.nextFloat() - 0.5f);
    return buffer;
}

// A 16-bit stereo WAV of a sine, long enough for a preview.
inline juce::File writeWavTake (const ScratchFolder& scratch, const juce::String& name, int length, double sampleRate)
{
    juce::WavAudioFormat wav;
    const auto file = scratch.file (name);
    writeAudioFile (wav, file, sineBuffer (2, length, sampleRate), sampleRate);
    return file;
}

inline bool loadTake (HarmoraProcessor& processor, const juce::File& file)
{
    juce::String error;
    return processor.loadAudioFile (file, error);
}
