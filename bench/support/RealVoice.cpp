/*
 * Builds the benchmarks' voice once and hands out stretches of it. madeVoice joins the recordings
 * and a phrase synthesised by a child process, each brought to one channel at a common rate by
 * readAt48k. realVoice keeps the result, and the reason for a failure, in statics, so only the
 * first call pays for synthesis and decoding; realVoiceFor tiles that cached audio.
 */
#include "bench/support/RealVoice.h"

#include "processor/TakeBuffers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <memory>

namespace
{
constexpr double rate = 48000.0;

// The file's first channel at 48 kHz; empty when it cannot be read.
juce::AudioBuffer<float> readAt48k (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->lengthInSamples <= 0)
        return {};
    juce::AudioBuffer<float> audio (1, (int) reader->lengthInSamples);
    // The last two flags pick the left channel alone, so a stereo file is not mixed down.
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, false);
    return resampleBuffer (audio, reader->sampleRate, rate);
}

juce::AudioBuffer<float> madeVoice (juce::String& missing)
{
    const auto files = recordedVoiceFiles();
    if (files.empty())
    {
        missing = juce::String ("no recordings in ") + recordedVoiceFolder;
        return {};
    }

    // The temporary file is deleted when this object goes out of scope, so the phrase has to be
    // decoded into memory before the function returns.
    const juce::TemporaryFile phrase (".wav");
    if (! writeSungPhrase (phrase.getFile()))
    {
        missing = "espeak-ng made no sung phrase";
        return {};
    }

    std::vector<juce::AudioBuffer<float>> parts;
    // A recording that cannot be read adds an empty part, which shortens the voice without setting
    // the reason.
    for (const auto& file : files)
        parts.push_back (readAt48k (file));
    parts.push_back (readAt48k (phrase.getFile()));

    int length = 0;
    for (const auto& part : parts)
        length += part.getNumSamples();
    juce::AudioBuffer<float> voice (1, length);
    int at = 0;
    for (const auto& part : parts)
    {
        voice.copyFrom (0, at, part, 0, 0, part.getNumSamples());
        at += part.getNumSamples();
    }
    return voice;
}
}

std::vector<juce::File> recordedVoiceFiles()
{
    std::vector<juce::File> files;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File (recordedVoiceFolder), false, "*.wav"))
        if (entry.getFile().getFileNameWithoutExtension() != "Noise")
            files.push_back (entry.getFile());
    // Directory iteration promises no order; sorting joins the recordings in the same sequence on
    // every run.
    std::sort (files.begin(), files.end());
    return files;
}

bool writeSungPhrase (const juce::File& wav)
{
    juce::ChildProcess espeak;
    const juce::StringArray command { "espeak-ng", "-v", "pt-br", "-m", "-s", "60", "-w", wav.getFullPathName(),
                                      "<speak><prosody range=\"x-low\">l\xc3\xa1 l\xc3\xa1 l\xc3\xa1 l\xc3\xa1, "
                                      "l\xc3\xb4 l\xc3\xb4 l\xc3\xb4, mi mi mi mi, nu nu nu, a\xc3\xa1 a\xc3\xa1</prosody></speak>" };
    // Each test relies on the one before: the exit code is read only once the process has ended
    // within 60 seconds, and an empty output file counts as failure.
    return espeak.start (command) && espeak.waitForProcessToFinish (60000) && espeak.getExitCode() == 0 && wav.getSize() > 0;
}

const juce::AudioBuffer<float>& realVoice (juce::String& missing)
{
    // Declared before the voice because madeVoice writes to it while the voice is being
    // initialised. Later calls copy the stored reason, so a failure is reported every time but not
    // retried.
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
    // An empty voice would leave the loop below with a step of zero, so it would never end; the
    // caller gets silence of the requested length.
    if (voice.getNumSamples() == 0)
        return out;
    // The last copy is cut to fit: a voice of 100 samples and a length of 250 give copies of 100,
    // 100 and 50.
    for (int at = 0; at < length; at += voice.getNumSamples())
        for (int c = 0; c < channels; ++c)
            out.copyFrom (c, at, voice, 0, 0, std::min (voice.getNumSamples(), length - at));
    return out;
}
