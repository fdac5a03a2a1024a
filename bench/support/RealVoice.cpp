#include "bench/support/RealVoice.h"

#include "processor/TakeBuffers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <memory>

namespace
{
constexpr double rate = 48000.0;
const char* const recordingsFolder = "/usr/share/sounds/alsa";

// Notes of a little tune on sustained vowels; espeak-ng sings no better than this.
const char* const sungPhrase
    = "<speak><prosody pitch=\"-20%\">laaa</prosody> <prosody pitch=\"+0%\">laaa</prosody> "
      "<prosody pitch=\"+20%\">laaa</prosody> <prosody pitch=\"+40%\">maaa</prosody> <prosody pitch=\"+20%\">naaa</prosody> "
      "<prosody pitch=\"+0%\">luuu</prosody> <prosody pitch=\"-10%\">aaaa</prosody></speak>";

// The file's first channel at 48 kHz; empty when it cannot be read.
juce::AudioBuffer<float> readAt48k (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->lengthInSamples <= 0)
        return {};
    juce::AudioBuffer<float> audio (1, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, false);
    return resampleBuffer (audio, reader->sampleRate, rate);
}

juce::AudioBuffer<float> sungByEspeak()
{
    const juce::TemporaryFile wav (".wav");
    juce::ChildProcess espeak;
    if (! espeak.start (juce::StringArray { "espeak-ng", "-m", "-v", "pt-br", "-w", wav.getFile().getFullPathName(), sungPhrase })
        || ! espeak.waitForProcessToFinish (60000) || espeak.getExitCode() != 0)
        return {};
    return readAt48k (wav.getFile());
}

juce::AudioBuffer<float> madeVoice (juce::String& missing)
{
    std::vector<juce::AudioBuffer<float>> parts;
    std::vector<juce::File> files;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File (recordingsFolder), false, "*.wav"))
        if (entry.getFile().getFileNameWithoutExtension() != "Noise")
            files.push_back (entry.getFile());
    std::sort (files.begin(), files.end());
    for (const auto& file : files)
        parts.push_back (readAt48k (file));
    if (files.empty())
        missing = juce::String ("no recordings in ") + recordingsFolder;

    parts.push_back (sungByEspeak());
    if (parts.back().getNumSamples() == 0)
        missing = "espeak-ng made no sung phrase";

    int length = 0;
    for (const auto& part : parts)
        length += part.getNumSamples();
    juce::AudioBuffer<float> voice (1, missing.isEmpty() ? length : 0);
    int at = 0;
    for (const auto& part : parts)
        if (missing.isEmpty())
        {
            voice.copyFrom (0, at, part, 0, 0, part.getNumSamples());
            at += part.getNumSamples();
        }
    return voice;
}
}

const juce::AudioBuffer<float>& realVoice (juce::String& missing)
{
    static juce::String why;
    static const juce::AudioBuffer<float> voice = madeVoice (why);
    missing = why;
    return voice;
}

juce::AudioBuffer<float> realVoiceFor (int length, int channels)
{
    juce::String missing;
    const auto& voice = realVoice (missing);
    juce::AudioBuffer<float> out (channels, length);
    out.clear();
    if (voice.getNumSamples() == 0)
        return out;
    for (int at = 0; at < length; at += voice.getNumSamples())
        for (int c = 0; c < channels; ++c)
            out.copyFrom (c, at, voice, 0, 0, std::min (voice.getNumSamples(), length - at));
    return out;
}
