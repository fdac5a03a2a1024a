#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// A take read whole from its file, at the file's own sample rate.
struct TakeAudio
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 48000.0;
};

// Reads an audio file of the framework's basic formats into a take of one or two
// channels, refusing what cannot make a take. It shares nothing, so any thread may use it.
class TakeFileReader
{
public:
    TakeFileReader();

    // On a refusal returns false with error set to the text for the user; take is then
    // left as it was.
    bool read (const juce::File& file, TakeAudio& take, juce::String& error);

private:
    juce::AudioFormatManager formats;

    JUCE_DECLARE_NON_COPYABLE (TakeFileReader)
};
