#include "tests/fuzz/FuzzTarget.h"

#include "processor/HarmoraProcessor.h"
#include "processor/TakeBuffers.h"
#include "processor/TakeLimit.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <unistd.h>

#include <cmath>

namespace
{
// The input's first byte picks the file's extension, which decides the reader tried
// first; the rest is the file.
const char* const extensions[] { "wav", "aiff", "flac", "ogg", "mp3" };

const juce::File& inputFolder()
{
    static const auto folder = []
    {
        const auto made = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("harmora-fuzz-" + juce::String ((int) getpid()));
        made.createDirectory();
        return made;
    }();
    return folder;
}

// Made once and never deleted, as a load must work on a processor that loaded before, and
// at exit the framework it needs may already be gone. Its device has run, so every take
// gets a playback copy at another rate than most files have.
HarmoraProcessor& sharedProcessor()
{
    static auto* const processor = []
    {
        auto* made = new HarmoraProcessor();
        made->prepareToPlay (48000.0, 512);
        return made;
    }();
    return *processor;
}

// A refusal names its reason and keeps the take; a load gives a take of one or two
// channels within 15 minutes and within a take's level, with its playback copy at the
// device's rate.
bool loadFile (const uint8_t* data, size_t size)
{
    if (size == 0)
        return true;

    const auto file = inputFolder().getChildFile (juce::String ("input.") + extensions[data[0] % std::size (extensions)]);
    if (! file.replaceWithData (data + 1, size - 1))
        return false;

    auto& processor = sharedProcessor();
    const auto previousFile = processor.loadedFilePath;
    const int previousLength = processor.loadedAudio.getNumSamples();

    juce::String error;
    const bool loaded = processor.loadAudioFile (file, error);
    file.deleteFile();

    if (! loaded)
        return error.isNotEmpty() && processor.loadedFilePath == previousFile
               && processor.loadedAudio.getNumSamples() == previousLength;

    const auto& take = processor.loadedAudio;
    const juce::ScopedLock lock (processor.playbackLock);
    return take.getNumChannels() >= 1 && take.getNumChannels() <= 2 && take.getNumSamples() > 0
           && take.getNumSamples() <= maximumTakeSamples (processor.loadedSampleRate)
           && staysWithinTakeLevel (take)
           && processor.playbackAudio.getNumChannels() == take.getNumChannels()
           && processor.playbackSampleRate == 48000.0;
}

juce::MemoryBlock encoded (juce::AudioFormat& format, const juce::AudioBuffer<float>& audio, double rate, int bits, int quality)
{
    juce::MemoryBlock bytes;
    {
        auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(),
                                                                                 bits, {}, quality));
        if (writer == nullptr)
            return {};
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    return bytes;
}

// Ten silent mono Layer III frames: a header and zeros, which decode to silence.
struct SilentFrames
{
    juce::uint8 header[4];
    int frameBytes;
};

constexpr SilentFrames mpeg1Frames { { 0xff, 0xfb, 0x90, 0xc4 }, 417 };   // 128 kbit/s at 44.1 kHz
constexpr SilentFrames mpeg2Frames { { 0xff, 0xf3, 0x80, 0xc4 }, 208 };   // 64 kbit/s at 22.05 kHz

juce::MemoryBlock silentMp3 (const SilentFrames& frames)
{
    juce::MemoryBlock bytes ((size_t) frames.frameBytes * 10, true);
    for (int frame = 0; frame < 10; ++frame)
        bytes.copyFrom (frames.header, frame * frames.frameBytes, sizeof (frames.header));
    return bytes;
}

// The MPEG-2 frames behind an Info frame as lame writes it: after the side information
// its flags, frame and byte counts, seek table and quality, then a LAME tag whose encoder
// delay (576) and padding (600) take 24 bits, 21 bytes into it.
juce::MemoryBlock silentMp3WithEncoderTag()
{
    juce::MemoryBlock info ((size_t) mpeg2Frames.frameBytes, true);
    info.copyFrom (mpeg2Frames.header, 0, sizeof (mpeg2Frames.header));
    const juce::uint8 fields[] { 'I', 'n', 'f', 'o', 0, 0, 0, 0x0f, 0, 0, 0, 10, 0, 0, 0x08, 0xf0 };
    info.copyFrom (fields, 13, sizeof (fields));
    info.copyFrom ("LAME3.100", 13 + 8 + 4 + 4 + 100 + 4, 9);
    const juce::uint8 gap[] { 576 >> 4, ((576 & 0x0f) << 4) | (600 >> 8), 600 & 0xff };
    info.copyFrom (gap, 13 + 8 + 4 + 4 + 100 + 4 + 21, sizeof (gap));

    const auto frames = silentMp3 (mpeg2Frames);
    info.append (frames.getData(), frames.getSize());
    return info;
}

juce::MemoryBlock withExtension (int extension, const juce::MemoryBlock& file)
{
    juce::MemoryBlock input;
    const auto selector = (juce::uint8) extension;
    input.append (&selector, 1);
    input.append (file.getData(), file.getSize());
    return input;
}

std::vector<juce::MemoryBlock> fileSeeds()
{
    juce::AudioBuffer<float> tone (2, 2205);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (c, i, 0.5f * (float) std::sin (0.06 * (c + 1) * i));
    juce::AudioBuffer<float> mono (1, 2205);
    mono.copyFrom (0, 0, tone, 0, 0, mono.getNumSamples());

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    return { withExtension (0, encoded (wav, tone, 44100.0, 16, 0)),
             withExtension (0, encoded (wav, mono, 22050.0, 24, 0)),
             withExtension (1, encoded (aiff, tone, 48000.0, 16, 0)),
             withExtension (2, encoded (flac, tone, 44100.0, 16, 0)),
             withExtension (3, encoded (ogg, mono, 44100.0, 16, 0)),
             withExtension (4, silentMp3 (mpeg1Frames)),
             withExtension (4, silentMp3WithEncoderTag()) };
}
}

const FuzzTarget fileLoadingTarget { "file-loading", loadFile, fileSeeds };
