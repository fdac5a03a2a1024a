#include "processor/TakeFileReader.h"

#include "processor/MpegFrames.h"
#include "processor/Parameters.h"
#include "processor/TakeBuffers.h"

#include <limits>
#include <new>

namespace
{
constexpr double maximumTakeSeconds = 60.0 * 15.0;

// The least header in front of the samples of an uncompressed WAV or AIFF file.
juce::int64 minimumHeaderBytes (const juce::AudioFormatReader& reader)
{
    if (reader.getFormatName() == "WAV file")
        return 44;
    if (reader.getFormatName() == "AIFF file")
        return 54;
    return -1;
}

juce::MemoryBlock leadingBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (auto stream = file.createInputStream())
        stream->readIntoMemoryBlock (bytes, 1 << 17);
    return bytes;
}

// An uncompressed file whose header declares more samples than its bytes can hold is
// cut short; the framework would pad it with silence, so it is refused instead.
bool declaresMoreThanItHolds (const juce::AudioFormatReader& reader, const juce::File& file)
{
    const auto header = minimumHeaderBytes (reader);
    if (header < 0)
        return false;

    const auto bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) (reader.bitsPerSample / 8);
    return reader.lengthInSamples * bytesPerFrame > file.getSize() - header;
}
}

TakeFileReader::TakeFileReader()
{
    formats.registerBasicFormats();
}

bool TakeFileReader::read (const juce::File& file, TakeAudio& take, juce::String& error)
{
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr || (reader->getFormatName() == "MP3 file" && ! holdsMpegAudioFrames (leadingBytes (file))))
    {
        error = stringFromUtf8 ("Formato não suportado: ") + file.getFileName();
        return false;
    }

    if (reader->lengthInSamples <= 0)
    {
        error = stringFromUtf8 ("Arquivo vazio.");
        return false;
    }

    const auto length = reader->lengthInSamples;
    if (length > (juce::int64) (reader->sampleRate * maximumTakeSeconds)
        || length > std::numeric_limits<int>::max())
    {
        error = stringFromUtf8 ("Arquivo muito longo (máximo 15 minutos).");
        return false;
    }

    if (declaresMoreThanItHolds (*reader, file))
    {
        error = stringFromUtf8 ("Arquivo incompleto ou danificado: ") + file.getFileName();
        return false;
    }

    juce::AudioBuffer<float> audio ((int) juce::jmin (reader->numChannels, 2u), (int) length);
    reader->read (&audio, 0, (int) length, 0, true, audio.getNumChannels() == 2);
    silenceNonFiniteSamples (audio);
    fixDeadStereoChannel (audio);

    take.audio = std::move (audio);
    take.sampleRate = reader->sampleRate;
    return true;
}
