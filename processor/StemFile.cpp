#include "processor/StemFile.h"

#include "processor/Parameters.h"

#include <limits>

namespace
{
constexpr int streamBufferBytes = 32768;
constexpr int bitsPerSample = 24;

// Full scale is the int range, and what goes beyond it is clipped: the framework's writer
// converts floats so, and its own float path allocates on every call.
void convertToInts (const float* source, int* destination, int samples)
{
    for (int i = 0; i < samples; ++i)
    {
        const double sample = source[i];
        destination[i] = sample <= -1.0 ? std::numeric_limits<int>::min()
                       : sample >= 1.0  ? std::numeric_limits<int>::max()
                                        : juce::roundToInt (std::numeric_limits<int>::max() * sample);
    }
}
}

StemFile::~StemFile()
{
    discard();
}

bool StemFile::open (const juce::File& file, double sampleRate, juce::String& error)
{
    target = file;
    const auto name = file.getFileName();

    // An earlier file of this name is replaced, never appended to.
    file.deleteFile();

    auto fileStream = std::make_unique<juce::FileOutputStream> (file, streamBufferBytes);
    if (fileStream->failedToOpen())
    {
        error = stringFromUtf8 ("Não foi possível gravar ") + name;
        return false;
    }

    juce::WavAudioFormat wav;
    writer.reset (wav.createWriterFor (fileStream.get(), sampleRate, 2, bitsPerSample, {}, 0));
    if (writer == nullptr)
    {
        fileStream.reset();
        file.deleteFile();
        error = "Erro ao criar " + name;
        return false;
    }

    stream = fileStream.release();
    return true;
}

bool StemFile::writeSlice (int samples, juce::String& error)
{
    int* channels[] { converted.data(), converted.data() + sliceSamples, nullptr };
    for (int c = 0; c < 2; ++c)
        convertToInts (pending.getReadPointer (c), channels[c], samples);

    if (writer->write (const_cast<const int**> (channels), samples))
        return true;

    error = "Erro ao gravar " + target.getFileName();
    discard();
    return false;
}

bool StemFile::finish (juce::String& error)
{
    // A full disk may take the last bytes only in part: the header would then declare more
    // than the file holds, and a stem cut short would load as one that is complete.
    bool written = writer->flush();
    if (written)
    {
        stream->flush();
        written = stream->getStatus().wasOk() && target.getSize() == stream->getPosition();
    }

    if (! written)
    {
        error = "Erro ao gravar " + target.getFileName();
        discard();
        return false;
    }

    writer.reset();
    stream = nullptr;
    return true;
}

void StemFile::discard()
{
    if (writer == nullptr)
        return;

    writer.reset();
    stream = nullptr;
    target.deleteFile();
}
