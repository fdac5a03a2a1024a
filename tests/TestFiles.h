/*
 * Gives tests a throwaway home folder and simple ways to write, read and list the files in it. The
 * home is switched through the HOME environment variable, which the whole process shares, so the
 * objects must be nested and not overlap across threads. The WAV helpers report failure through
 * their result instead of raising a test failure.
 */
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <memory>

// Points HOME, and with it the Documents folder, at a fresh temporary folder for the
// object's life, so that tests never write into the real home.
class TemporaryHome
{
public:
    TemporaryHome()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("harmora-home", ""))
    {
        folder.createDirectory();

        // The old value is copied before setenv, which may invalidate the pointer that getenv
        // returned.
        if (const char* home = std::getenv ("HOME"))
            previousHome = juce::String::fromUTF8 (home);

        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        if (previousHome.isNotEmpty())
            setenv ("HOME", previousHome.toRawUTF8(), 1);
        else
            unsetenv ("HOME");

        folder.deleteRecursively();
    }

    // Only the home itself is created, so this folder does not exist until something makes it.
    juce::File documents() const { return folder.getChildFile ("Documents"); }

    const juce::File folder;

private:
    juce::String previousHome;
};

// A WAV file as the framework's reader sees it.
struct WavContents
{
    bool opened = false;
    int channels = 0;
    int bitsPerSample = 0;
    double sampleRate = 0.0;
    juce::AudioBuffer<float> audio;
};

// On failure the result keeps its defaults: opened is false and the audio is empty.
inline WavContents readWav (const juce::File& file)
{
    WavContents contents;
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return contents;

    juce::WavAudioFormat wav;
    // The reader format takes over the stream, and the true makes it delete the stream even when
    // no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));

    if (reader == nullptr)
        return contents;

    contents.opened = true;
    contents.channels = (int) reader->numChannels;
    contents.bitsPerSample = (int) reader->bitsPerSample;
    contents.sampleRate = reader->sampleRate;
    contents.audio.setSize (contents.channels, (int) reader->lengthInSamples);
    reader->read (&contents.audio, 0, (int) reader->lengthInSamples, 0, true, true);
    return contents;
}

// Names of the files directly in a folder, sorted.
inline juce::StringArray fileNamesIn (const juce::File& folder)
{
    juce::StringArray names;
    // Subfolders are listed too, so an empty result means a folder with nothing in it.
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (file.getFileName());
    names.sort (false);
    return names;
}

// One step of 24-bit PCM.
constexpr float pcm24Step = 1.0f / 8388608.0f;

inline bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    // A FileOutputStream starts at the end of an existing file, so the old one has to go first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (stream->failedToOpen())
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 24, {}, 0));
    if (writer == nullptr)
        return false;

    // The writer owns the stream only once it has been created. Releasing it earlier would leak it
    // on failure, and not at all would delete it twice.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}
