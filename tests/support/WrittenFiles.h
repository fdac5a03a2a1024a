#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include "processor/UserFolders.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/LoopbackHome.h"

#include <cstdlib>
#include <memory>

// Points HOME and the user's Documents and application-data folders at a fresh temporary
// folder for the object's life, so that tests never write into the real ones. The folder
// keeps the update service on the closed loopback port, as the test program's own home does.
class TemporaryHome
{
public:
    TemporaryHome()
    {
        if (const char* home = std::getenv ("HOME"))
            previousHome = home;

        pointUpdateServiceAt (folder.getFullPathName().toStdString());
        setEnvironmentVariable ("HOME", folder.getFullPathName().toStdString());
    }

    ~TemporaryHome()
    {
        if (! previousHome.empty())
            setEnvironmentVariable ("HOME", previousHome);
        else
            unsetEnvironmentVariable ("HOME");
    }

    juce::File documents() const { return folder.getChildFile ("Documents"); }

private:
    ScratchFolder scratch;
    std::string previousHome;

public:
    const juce::File folder { scratch.folder };

private:
    const harmora::ScopedUserFolders userFolders {
        { documents(), juce::File (juce::String (applicationDataIn (folder.getFullPathName().toStdString()).string())) }
    };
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

inline WavContents readWav (const juce::File& file)
{
    WavContents contents;
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return contents;

    juce::WavAudioFormat wav;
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
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (file.getFileName());
    names.sort (false);
    return names;
}

// One step of 24-bit PCM.
constexpr float pcm24Step = 1.0f / 8388608.0f;

// A 24-bit WAV file of the audio, as a take to load.
inline bool writeWav24 (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    juce::WavAudioFormat wav;
    return writeAudioFile (wav, file, audio, sampleRate, 24);
}
