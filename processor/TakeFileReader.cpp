#include "processor/TakeFileReader.h"

#include "processor/ContainerChunks.h"
#include "processor/FlacFrames.h"
#include "processor/MpegFrames.h"
#include "processor/Parameters.h"
#include "processor/TakeBuffers.h"
#include "processor/TakeLimit.h"

#include <limits>

namespace
{
constexpr int samplesPerRead = 1 << 16;

// The framework's WAV and AIFF readers go through a stack buffer of this many bytes: a
// larger frame would never be read, and a frame size the reader computes as 0 overruns it.
constexpr juce::int64 uncompressedReadBufferBytes = 480 * 3 * 4;
constexpr unsigned int maximumChannels = 1024;
constexpr double lowestSampleRate = 1000.0, highestSampleRate = 768000.0;

// The framework's MP3 reader counts 1152 samples for every frame that it finds, whatever
// the frame's version.
constexpr juce::int64 samplesPerMpegFrameDeclared = 1152;

// Its decoder's filter bank puts out this many samples before the first that the encoder
// took in (behind the encoder's own delay).
constexpr int mpegDecoderDelay = 529;

// The least header in front of the samples of an uncompressed WAV or AIFF file.
juce::int64 minimumHeaderBytes (const juce::AudioFormatReader& reader)
{
    if (reader.getFormatName() == "WAV file")
        return 44;
    if (reader.getFormatName() == "AIFF file")
        return 54;
    return -1;
}

bool isUncompressed (const juce::AudioFormatReader& reader)
{
    return minimumHeaderBytes (reader) >= 0;
}

// What the reader took from the header must be something it can read at all; a damaged
// header can report no channels, sample sizes that the readers do not know, or a frame
// too large for their buffers.
bool reportsReadableAudio (const juce::AudioFormatReader& reader)
{
    const auto channels = reader.numChannels;
    const auto bits = reader.bitsPerSample;

    if (channels < 1 || channels > maximumChannels || bits < 1 || bits > 32
        || ! (reader.sampleRate >= lowestSampleRate && reader.sampleRate <= highestSampleRate))
        return false;

    if (! isUncompressed (reader))
        return true;

    return bits % 8 == 0 && (juce::int64) channels * (bits / 8) <= uncompressedReadBufferBytes;
}

// Compressed files whose header claims more samples than their frames hold; the
// framework's readers would pad them with silence.
bool holdsFewerSamplesThanDeclared (const juce::AudioFormatReader& reader, const juce::File& file, const MpegAudioFrames& mpeg)
{
    if (reader.getFormatName() == "FLAC file")
    {
        juce::FileInputStream stream (file);
        const auto samples = stream.openedOk() ? countFlacSamples (stream) : -1;
        return samples < reader.lengthInSamples;
    }

    // The reader's own length is an estimate from the file size unless the file says how
    // many frames it has, so only a claim well beyond the frames found counts.
    if (reader.getFormatName() == "MP3 file")
        return reader.lengthInSamples / samplesPerMpegFrameDeclared > mpeg.frames + mpeg.frames / 10 + 2;

    return false;
}

MpegAudioFrames countFramesOf (const juce::File& file)
{
    juce::FileInputStream stream (file);
    return stream.openedOk() ? countMpegAudioFrames (stream) : MpegAudioFrames {};
}

// The samples of the file that make the take: length of them from start on.
struct TakeSpan
{
    juce::int64 start = 0, length = 0;
};

// MPEG-1 files take the reader's length. MPEG-2 and 2.5 frames hold half the samples that
// the reader counts, so those files take what their frames decode to, less the encoder's
// delay and padding where the file states them.
TakeSpan mp3Span (const juce::AudioFormatReader& reader, const MpegAudioFrames& mpeg)
{
    if (mpeg.mpeg1)
        return { 0, reader.lengthInSamples };
    if (! mpeg.statesEncoderGap)
        return { 0, mpeg.samples };

    // The decoder's delay comes out in front and so takes its length from the padding: at
    // the end only the longer of the two is missing.
    return { mpeg.encoderDelay + mpegDecoderDelay,
             mpeg.samples - mpeg.encoderDelay - std::max (mpeg.encoderPadding, mpegDecoderDelay) };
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
    const auto damaged = [&]
    {
        error = stringFromUtf8 ("Arquivo incompleto ou danificado: ") + file.getFileName();
        return false;
    };

    if (juce::FileInputStream stream (file); stream.openedOk() && ! chunksFitInFile (stream))
        return damaged();

    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    const bool mp3 = reader != nullptr && reader->getFormatName() == "MP3 file";
    const auto mpeg = mp3 ? countFramesOf (file) : MpegAudioFrames {};

    if (reader == nullptr || (mp3 && mpeg.frames == 0))
    {
        error = stringFromUtf8 ("Formato não suportado: ") + file.getFileName();
        return false;
    }

    if (! reportsReadableAudio (*reader))
        return damaged();

    const auto span = mp3 ? mp3Span (*reader, mpeg) : TakeSpan { 0, reader->lengthInSamples };
    if (span.length <= 0)
    {
        error = stringFromUtf8 ("Arquivo vazio.");
        return false;
    }

    const auto length = span.length;
    if (length > maximumTakeSamples (reader->sampleRate)
        || length > std::numeric_limits<int>::max())
    {
        error = stringFromUtf8 ("Arquivo muito longo (máximo 15 minutos).");
        return false;
    }

    if (declaresMoreThanItHolds (*reader, file) || holdsFewerSamplesThanDeclared (*reader, file, mpeg))
        return damaged();

    juce::AudioBuffer<float> audio ((int) juce::jmin (reader->numChannels, 2u), (int) length);
    const bool stereo = audio.getNumChannels() == 2;

    // The reader reads no further than the span, and what comes in front of it is read and
    // dropped: a jump would make the MP3 reader seek, which it does by MPEG-1's frame size.
    reader->lengthInSamples = span.start + length;
    if (span.start > 0)
    {
        juce::AudioBuffer<float> lead (audio.getNumChannels(), (int) span.start);
        reader->read (&lead, 0, (int) span.start, 0, true, stereo);
    }

    // In pieces, so a reader that gives up part of the way ends the load. The MP3 reader
    // gives up wherever the frames end before the length it estimated from the file's size;
    // the frame count above has judged that already, and the rest reads as silence.
    for (int done = 0; done < (int) length; done += samplesPerRead)
    {
        const int count = std::min (samplesPerRead, (int) length - done);
        if (! reader->read (&audio, done, count, span.start + done, true, stereo) && ! mp3)
            return damaged();
    }

    // Samples that are no audio at all become silence; audio beyond any take's level
    // means that the file was decoded wrong as a whole.
    silenceUnusableSamples (audio);
    if (! staysWithinTakeLevel (audio))
        return damaged();

    fixDeadStereoChannel (audio);

    take.audio = std::move (audio);
    take.sampleRate = reader->sampleRate;
    return true;
}
