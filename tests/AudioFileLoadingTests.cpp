/*
 * Loads audio files through HarmoraProcessor and checks the take that results, then tests the
 * buffer helpers, the selection rule, the start of a preview and a load racing a prepare. The
 * helpers build WAV, MP3 and FLAC bytes whose headers can disagree with their contents, and the
 * tests write them into a ScratchFolder. Most refusal tests load a plain WAV first, because a
 * refused file must leave that take in place. The expected error text matters as much as the
 * refusal: it tells at which stage of TakeFileReader::read the file was turned away.
 */
#include <gtest/gtest.h>

#include "processor/HarmoraProcessor.h"
#include "tests/support/ProcessorDriving.h"
#include "processor/TakeBuffers.h"
#include "tests/support/AudioFiles.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace
{
// The fields are set one by one, so that a test can write a byte rate or block size that
// contradicts the channels and sample size. Channels and bits are ints here and are cut to 16 bits
// on writing: 65535 channels go out as the bytes ff ff.
struct WavFormat
{
    int channels, sampleRate, byteRate, blockAlign, bitsPerSample;
};

// A 44-byte PCM WAV header with the given format fields that declares dataBytes of samples.
juce::MemoryBlock wavHeader (const WavFormat& format, juce::uint32 dataBytes)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // The RIFF size leaves out its own 8 bytes of id and size: 44 - 8 = 36 header bytes, plus the
    // samples. writeInt and writeShort put out little-endian values, as WAV needs.
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    // The length of the format fields that follow, up to the bits per sample, then format tag 1
    // for PCM.
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) format.channels);
    out.writeInt (format.sampleRate);
    out.writeInt (format.byteRate);
    out.writeShort ((short) format.blockAlign);
    out.writeShort ((short) format.bitsPerSample);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    return out.getMemoryBlock();
}

// The consistent header: block size and byte rate follow from the other fields. Two channels of 16
// bits at 48000 Hz give 4 bytes a frame and 192000 bytes a second.
juce::MemoryBlock wavHeader (int channels, int sampleRate, int bitsPerSample, juce::uint32 dataBytes)
{
    const int blockAlign = channels * bitsPerSample / 8;
    return wavHeader ({ channels, sampleRate, sampleRate * blockAlign, blockAlign, bitsPerSample }, dataBytes);
}

// A mono 16-bit WAV of `samples` silent samples, made sparse so that nothing but the header is written.
juce::File writeSparseWav (const ScratchFolder& scratch, const juce::String& name, juce::int64 samples)
{
    const auto file = scratch.file (name);
    // The header already declares the full data size, so the file must then grow to exactly 44 + 2
    // bytes a sample, or it would be refused as cut short. At the 15-minute limit that is 79380044
    // bytes.
    file.replaceWithData (wavHeader (1, 44100, 16, (juce::uint32) (samples * 2)).getData(), 44);
    std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) (44 + samples * 2));
    return file;
}

juce::File writeBytes (const ScratchFolder& scratch, const juce::String& name, const juce::MemoryBlock& bytes)
{
    const auto file = scratch.file (name);
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

// A Layer III frame header with its frame's length in bytes.
struct SilentFrame
{
    juce::uint8 header[4];
    int bytes;
};

// Layer III frame lengths, rounded down as the header sets no padding: 144 * 128000 / 44100 =
// 417.9 for MPEG-1. MPEG-2 frames hold half the samples, hence 72 * 32000 / 22050 = 104.4.
constexpr SilentFrame mpeg1Mono128k { { 0xff, 0xfb, 0x90, 0xc4 }, 417 };   // at 44.1 kHz
constexpr SilentFrame mpeg2Mono32k { { 0xff, 0xf3, 0x40, 0xc4 }, 104 };    // at 22.05 kHz

// Silent frames: each a header and zeros.
juce::MemoryBlock silentMp3Frames (int frames, const SilentFrame& frame = mpeg1Mono128k)
{
    // The block starts zeroed, so only the headers need copying in. No frame here states a frame
    // count or an encoder gap, which leaves the reader to estimate the length from the file's
    // size.
    juce::MemoryBlock bytes ((size_t) frame.bytes * (size_t) frames, true);
    for (int i = 0; i < frames; ++i)
        bytes.copyFrom (frame.header, i * frame.bytes, sizeof (frame.header));
    return bytes;
}

// The fixed seed gives the same bytes on every run, so a file that is refused once is refused each
// time.
juce::MemoryBlock randomBytes (int size)
{
    juce::MemoryBlock block ((size_t) size);
    juce::Random random (99);
    for (int i = 0; i < size; ++i)
        block[(size_t) i] = (char) random.nextInt (256);
    return block;
}

juce::MemoryBlock fileBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

juce::MemoryBlock committedMp3()
{
    // Made with lame from a 0.5 s, 440 Hz mono tone at 44.1 kHz (see fixtures/README.md).
    return fileBytes (juce::File (HARMORA_FIXTURES_DIR).getChildFile ("tone440-mono.mp3"));
}

// The MP3 with the frame count in its leading "Info" frame replaced.
juce::MemoryBlock mp3ClaimingFrames (juce::uint32 frames)
{
    // The count is stored big-endian, 8 bytes after the start of "Info": 4 for the name and 4 for
    // the flags. Only the claim changes; the frames behind it stay as they were.
    auto bytes = committedMp3();
    const auto* begin = static_cast<const char*> (bytes.getData());
    const char info[] = "Info";
    const auto at = std::search (begin, begin + bytes.getSize(), info, info + 4) - begin;
    const auto count = juce::ByteOrder::swapIfLittleEndian (frames);
    bytes.copyFrom (&count, (int) at + 8, 4);
    return bytes;
}

// The MP3 with every granule's global gain raised by steps of 1.5 dB, as damaged side
// information decodes: far beyond full scale, yet short of what counts as no audio at all.
juce::MemoryBlock mp3WithGainRaised (int steps)
{
    // A step multiplies the amplitude by the fourth root of 2, so 40 steps make it 1024 times
    // larger: the tone's peak of about 0.49 comes out near 500.
    auto bytes = committedMp3();
    auto* p = static_cast<juce::uint8*> (bytes.getData());

    // Its frames after the 208-byte Info frame are mono MPEG-1 at 64 kbit/s without CRC,
    // 208 bytes plus a padding byte; the 8-bit global gains start 71 and 130 bits into each.
    for (size_t frame = 208; frame + 20 <= bytes.getSize(); frame += 208 + (size_t) ((p[frame + 2] >> 1) & 1))
        for (const size_t bit : { frame * 8 + 71, frame * 8 + 130 })
        {
            // An 8-bit gain that starts inside a byte runs into the next, so both are handled as
            // one 16-bit value. Bit 71 is the last of its byte, which leaves 1 bit below the gain
            // and a shift of 1; bit 130 is the third of its byte, which gives a shift of 6.
            const auto shift = 8 - (int) (bit % 8);
            const auto pair = (unsigned) ((p[bit / 8] << 8) | p[bit / 8 + 1]);
            // Held at 255, because a carry out of the 8 bits would change the field in front of
            // the gain.
            const auto gain = std::min ((unsigned) ((pair >> shift) & 0xff) + (unsigned) steps, 255u);
            const auto raised = (pair & ~(0xffu << shift)) | (gain << shift);
            p[bit / 8] = (juce::uint8) (raised >> 8);
            p[bit / 8 + 1] = (juce::uint8) raised;
        }
    return bytes;
}

// An ID3v2 tag of tagBytes in all (zero padding after its header) in front of the MP3.
juce::MemoryBlock mp3WithTag (int tagBytes)
{
    // The tag states its size without its own 10-byte header, in four digits of 7 bits with the
    // top bit of each byte clear. A tag of 20000 bytes has a body of 19990, written as 0, 1, 28,
    // 22: 16384 + 28 * 128 + 22.
    const int body = tagBytes - 10;
    const juce::uint8 header[] { 'I', 'D', '3', 3, 0, 0, (juce::uint8) ((body >> 21) & 0x7f), (juce::uint8) ((body >> 14) & 0x7f),
                                 (juce::uint8) ((body >> 7) & 0x7f), (juce::uint8) (body & 0x7f) };
    juce::MemoryBlock bytes (header, sizeof (header));
    bytes.append (juce::MemoryBlock ((size_t) body, true).getData(), (size_t) body);
    const auto mp3 = committedMp3();
    bytes.append (mp3.getData(), mp3.getSize());
    return bytes;
}

// The FLAC file with the total sample count of its stream header replaced.
juce::MemoryBlock flacClaimingSamples (juce::MemoryBlock bytes, juce::uint64 samples)
{
    // "fLaC", the header of the first metadata block, then the stream info, whose 36-bit
    // total ends the 8 bytes that start 10 bytes into it.
    auto* p = static_cast<juce::uint8*> (bytes.getData());
    // The stream info starts at byte 8, so the 8 bytes in question are 18 to 25, and the 36-bit
    // total is the low half of byte 21 and bytes 22 to 25. The high half of byte 21 belongs to the
    // sample size and must survive.
    p[21] = (juce::uint8) ((p[21] & 0xf0) | ((samples >> 32) & 0x0f));
    for (int i = 0; i < 4; ++i)
        p[22 + i] = (juce::uint8) (samples >> (24 - 8 * i));
    return bytes;
}

// Takes the header by value and appends zeros, which read as silent samples. Passing fewer bytes
// than the header declares makes a file that is cut short.
juce::MemoryBlock withTail (juce::MemoryBlock header, int extraBytes)
{
    header.append (juce::MemoryBlock ((size_t) extraBytes, true).getData(), (size_t) extraBytes);
    return header;
}

// A mono WAV of 500 silent samples followed by a chunk whose header declares far more
// bytes than follow it.
juce::MemoryBlock wavWithOversizedChunk (const char* id, int declaredBytes)
{
    // The WAV is complete up to here: 1000 bytes are 500 samples of 2 bytes. That leaves the size
    // of the added chunk as the false claim about its contents, with 36 bytes really behind it.
    auto bytes = withTail (wavHeader (1, 8000, 16, 1000), 1000);
    juce::MemoryOutputStream chunk (bytes, true);
    chunk.write (id, 4);
    chunk.writeInt (declaredBytes);
    chunk.writeRepeatedByte (0, 36);
    // The stream grows its block ahead of need and trims it to the written size on flush. Without
    // this the returned copy could carry spare bytes after the chunk.
    chunk.flush();
    return bytes;
}

// Compares only the samples that both buffers have, and gives 0 when either is empty. A match says
// nothing about the lengths, so tests that care check those separately.
float maxDifference (const juce::AudioBuffer<float>& a, int channelA, const juce::AudioBuffer<float>& b, int channelB)
{
    float difference = 0.0f;
    for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
        difference = std::max (difference, std::abs (a.getSample (channelA, i) - b.getSample (channelB, i)));
    return difference;
}
}

TEST (AudioFileLoading, EveryFormatLoadsWithItsRateAndChannels)
{
    ScratchFolder scratch;
    const auto source = sineBuffer (2, 24000, 48000.0);

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    // The tolerances follow the formats: a 16-bit step is 1 / 32768, about 3.1e-5, so 1e-4 allows
    // some three steps, while Ogg Vorbis is lossy and gets 0.05. The quality index matters only to
    // that one.
    const struct { const char* name; juce::AudioFormat& format; int bits; int quality; float tolerance; } cases[] = {
        { "take.wav", wav, 24, 0, 1.0e-5f },
        { "take.aiff", aiff, 16, 0, 1.0e-4f },
        { "take.flac", flac, 16, 0, 1.0e-4f },
        { "take.ogg", ogg, 16, 8, 0.05f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = scratch.file (c.name);
        ASSERT_TRUE (writeAudioFile (c.format, file, source, 48000.0, c.bits, c.quality));

        HarmoraProcessor processor;
        juce::String error;
        ASSERT_TRUE (processor.loadAudioFile (file, error)) << error;
        EXPECT_EQ (processor.loadedAudio.getNumChannels(), 2);
        EXPECT_EQ (processor.loadedAudio.getNumSamples(), source.getNumSamples());
        EXPECT_DOUBLE_EQ (processor.loadedSampleRate, 48000.0);
        EXPECT_EQ (processor.loadedFilePath, file);
        EXPECT_LT (maxDifference (processor.loadedAudio, 0, source, 0), c.tolerance);
        EXPECT_LT (maxDifference (processor.loadedAudio, 1, source, 1), c.tolerance);
        // TakeFileReader::read writes the error only on a refusal, so the empty string must come
        // back empty.
        EXPECT_TRUE (error.isEmpty());
    }
}

TEST (AudioFileLoading, CommittedMp3FixtureLoads)
{
    const auto file = juce::File (HARMORA_FIXTURES_DIR).getChildFile ("tone440-mono.mp3");
    ASSERT_TRUE (file.existsAsFile());

    HarmoraProcessor processor;
    juce::String error;
    ASSERT_TRUE (processor.loadAudioFile (file, error)) << error;
    EXPECT_EQ (processor.loadedAudio.getNumChannels(), 1);
    EXPECT_DOUBLE_EQ (processor.loadedSampleRate, 44100.0);
    // Half a second at 44.1 kHz is 22050 samples. An MPEG-1 take keeps the reader's length with
    // the encoder's delay and padding still in it, hence a margin of a little over two frames of
    // 1152.
    EXPECT_NEAR (processor.loadedAudio.getNumSamples(), 22050, 2500);
    EXPECT_NEAR (processor.loadedAudio.getMagnitude (0, 0, processor.loadedAudio.getNumSamples()), 0.49f, 0.08f);
}

// The take has the file's channel count up to two. Of six channels the last four are dropped, and
// the first two must arrive within the tolerance of 24-bit samples.
TEST (AudioFileLoading, MonoGivesOneChannelAndSixChannelsGiveTheFirstTwo)
{
    ScratchFolder scratch;
    juce::WavAudioFormat wav;

    const auto mono = sineBuffer (1, 4800, 48000.0);
    ASSERT_TRUE (writeAudioFile (wav, scratch.file ("mono.wav"), mono, 48000.0, 24));
    HarmoraProcessor monoProcessor;
    ASSERT_TRUE (loadTake (monoProcessor, scratch.file ("mono.wav")));
    EXPECT_EQ (monoProcessor.loadedAudio.getNumChannels(), 1);
    EXPECT_EQ (monoProcessor.playbackAudio.getNumChannels(), 1);

    const auto six = sineBuffer (6, 4800, 48000.0);
    ASSERT_TRUE (writeAudioFile (wav, scratch.file ("six.wav"), six, 48000.0, 24));
    HarmoraProcessor sixProcessor;
    ASSERT_TRUE (loadTake (sixProcessor, scratch.file ("six.wav")));
    ASSERT_EQ (sixProcessor.loadedAudio.getNumChannels(), 2);
    EXPECT_LT (maxDifference (sixProcessor.loadedAudio, 0, six, 0), 1.0e-5f);
    EXPECT_LT (maxDifference (sixProcessor.loadedAudio, 1, six, 1), 1.0e-5f);
}

// The three sizes put the first audio frame at very different depths into the file. The expected
// length and level are those of the untagged fixture, so the tag may neither count as audio nor
// hide the frames behind it.
TEST (AudioFileLoading, Mp3BehindACoverArtTagOfAnySizeLoads)
{
    ScratchFolder scratch;
    for (const int tagBytes : { 20 * 1000, 140 * 1000, 600 * 1000 })
    {
        SCOPED_TRACE (tagBytes);
        HarmoraProcessor processor;
        juce::String error;
        ASSERT_TRUE (processor.loadAudioFile (writeBytes (scratch, "tagged.mp3", mp3WithTag (tagBytes)), error)) << error;
        EXPECT_EQ (processor.loadedAudio.getNumChannels(), 1);
        EXPECT_NEAR (processor.loadedAudio.getNumSamples(), 22050, 2500);
        EXPECT_NEAR (processor.loadedAudio.getMagnitude (0, 0, processor.loadedAudio.getNumSamples()), 0.49f, 0.08f);
    }
}

TEST (AudioFileLoading, Mp3WithoutAFrameCountThatItsTagMakesLookAFrameLongerLoads)
{
    // Twenty silent MPEG-1 Layer III frames (mono, 128 kbit/s at 44.1 kHz: a header and
    // zeros) and a 528-byte tag at the end: the reader, estimating from the file's size,
    // expects 21 frames and gives up after the twentieth.
    auto bytes = silentMp3Frames (20);
    // With the tag the file has 20 * 417 + 528 = 8868 bytes, room for 21 whole frames of 417. The
    // three letters go at byte 8740, 128 before the end, where an ID3v1 tag starts.
    bytes.append (juce::MemoryBlock (528, true).getData(), 528);
    bytes.copyFrom ("TAG", 20 * 417 + 400, 3);

    ScratchFolder scratch;
    HarmoraProcessor processor;
    juce::String error;
    ASSERT_TRUE (processor.loadAudioFile (writeBytes (scratch, "tagged.mp3", bytes), error)) << error;
    // The take keeps the estimated 21 frames, and the last 1152 samples read as silence. The check
    // on claimed frames lets this pass, since it refuses only above 20 + 20 / 10 + 2 = 24.
    EXPECT_EQ (processor.loadedAudio.getNumSamples(), 21 * 1152);
}

// The limit must be judged by the samples the frames decode to. 15 minutes at 22.05 kHz are
// 19845000 samples: 34453 frames make 19844928, and one more makes 19845504. Counted at 1152 a
// frame, even the file that should load would be twice as long and be refused.
TEST (AudioFileLoading, MpegTwoFramesHoldHalfAsManySamplesUpToTheLimit)
{
    // At 22.05 kHz 15 minutes are 34453 frames of 576 samples and a few more; the reader
    // counts 1152 for each.
    const struct { int frames; bool loads; } cases[] = { { 34453, true }, { 34454, false } };

    ScratchFolder scratch;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frames);
        HarmoraProcessor processor;
        juce::String error;
        const bool loaded = processor.loadAudioFile (writeBytes (scratch, "long.mp3", silentMp3Frames (c.frames, mpeg2Mono32k)), error);
        EXPECT_EQ (loaded, c.loads) << error;
        if (c.loads)
        {
            EXPECT_DOUBLE_EQ (processor.loadedSampleRate, 22050.0);
            // These frames state no encoder delay or padding, so nothing is cut from either end
            // and the length is exact.
            EXPECT_EQ (processor.loadedAudio.getNumSamples(), c.frames * 576);
        }
        else
        {
            EXPECT_EQ (error, juce::String (juce::CharPointer_UTF8 ("Arquivo muito longo (m\xc3\xa1ximo 15 minutos).")));
        }
    }
}

#if JUCE_LINUX
// A wrong length can hide behind a plausible level and the other way round, so both are checked.
// For MPEG-2 and 2.5 the reader counts twice the samples there are; the louder last tenth shows
// whether the take really ends where the tone does.
TEST (AudioFileLoading, Mp3sOfEveryVersionLoadAtTheirSourcesLengthAndLevel)
{
    // Made by Debian's lame from 3 s of a tone that is 6 dB louder over its last 10 %, at
    // rates of MPEG-1 (44.1 kHz), MPEG-2 (22.05 and 16 kHz) and MPEG-2.5 (11.025 kHz).
    const struct { int rate; int channels; const char* option; const char* value; } cases[] = {
        { 44100, 1, "-b", "128" }, { 44100, 2, "-V", "2" }, { 44100, 2, "-b", "128" }, { 44100, 1, "-V", "2" },
        { 22050, 1, "-b", "64" }, { 22050, 2, "-V", "6" }, { 22050, 2, "-b", "64" }, { 22050, 1, "-V", "6" },
        { 16000, 1, "-b", "64" }, { 16000, 2, "-V", "6" }, { 16000, 2, "-b", "64" }, { 16000, 1, "-V", "6" },
        { 11025, 1, "-b", "32" }, { 11025, 2, "-V", "6" }, { 11025, 2, "-b", "32" }, { 11025, 1, "-V", "6" },
    };

    ScratchFolder scratch;
    juce::WavAudioFormat wav;
    for (const auto& c : cases)
    {
        const auto name = juce::String (c.rate) + " Hz, " + juce::String (c.channels) + " channels, " + c.option + " " + c.value;
        SCOPED_TRACE (name);

        const int length = 3 * c.rate, tail = length / 10;
        // The tone starts at 0.5 and its first nine tenths are halved, which leaves the last tenth
        // 6 dB louder than the rest.
        auto source = sineBuffer (c.channels, length, c.rate, 0.5f);
        source.applyGain (0, length - tail, 0.5f);
        const auto wavFile = scratch.file ("source.wav"), mp3File = scratch.file ("take.mp3");
        ASSERT_TRUE (writeAudioFile (wav, wavFile, source, c.rate));

        juce::ChildProcess lame;
        // The output rate is given in kHz, 22.05 for 22050, so that lame does not pick another one
        // to suit the bit rate. The arguments go in as a list, which keeps paths with spaces
        // whole.
        ASSERT_TRUE (lame.start (juce::StringArray { "lame", "--quiet", "--resample", juce::String (c.rate / 1000.0),
                                                     c.option, c.value, wavFile.getFullPathName(), mp3File.getFullPathName() }));
        ASSERT_TRUE (lame.waitForProcessToFinish (60000));
        ASSERT_EQ (lame.getExitCode(), 0u);

        HarmoraProcessor processor;
        ASSERT_TRUE (loadTake (processor, mp3File));
        const auto& take = processor.loadedAudio;
        ASSERT_DOUBLE_EQ (processor.loadedSampleRate, c.rate);
        ASSERT_EQ (take.getNumChannels(), c.channels);
        // Measured in seconds to be the same at every rate. At 11025 Hz the margin is 551 samples,
        // less than one frame of 576, so even a single surplus frame fails.
        EXPECT_NEAR (take.getNumSamples() / (double) c.rate, 3.0, 0.05);

        // Silence padded to the end would pull this level far down, and a take that ends too early
        // would take in part of the quieter tone. Either moves it away from the source's last
        // tenth, which has to match within 1 dB.
        const int takeTail = take.getNumSamples() / 10;
        for (int channel = 0; channel < c.channels; ++channel)
            EXPECT_NEAR (juce::Decibels::gainToDecibels (take.getRMSLevel (channel, take.getNumSamples() - takeTail, takeTail)),
                         juce::Decibels::gainToDecibels (source.getRMSLevel (channel, length - tail, tail)), 1.0)
                << "channel " << channel;
    }
}
#endif

// How the two threads interleave is left to chance, so eight rounds run and either outcome is
// accepted. What must hold is that the load returns, gives no more samples than the whole file
// has, and on a refusal names a known error and keeps the earlier take.
TEST (AudioFileLoading, AnMp3ThatShrinksWhileItLoadsEndsInALoadOrARefusal)
{
    // Another thread cuts the file's end away a page at a time, down to a quarter, writes
    // it back and starts over, while it loads: a pulled stick, a dropped share or another
    // program rewriting the file.
    ScratchFolder scratch;
    const auto previous = writeWavTake (scratch, "previous.wav", 4800, 48000.0);
    const auto file = scratch.file ("shrinking.mp3");
    // 33000 frames of 1152 samples are 38016000, below the 39690000 that 15 minutes allow. The
    // length limit therefore never refuses this file, and that error need not be expected below.
    constexpr int frames = 33000;
    const auto bytes = silentMp3Frames (frames);
    const auto path = std::filesystem::path (file.getFullPathName().toStdString());
    const auto* const data = static_cast<const char*> (bytes.getData());
    const auto full = (std::streamoff) bytes.getSize(), kept = full / 4;

    for (int round = 0; round < 8; ++round)
    {
        SCOPED_TRACE (round);
        HarmoraProcessor processor;
        ASSERT_TRUE (loadTake (processor, previous));
        // The round before may have ended with the file cut, so each one starts from the whole
        // file.
        ASSERT_TRUE (file.replaceWithData (data, bytes.getSize()));

        std::atomic<bool> loading { true }, cutting { false };
        std::thread shrinker ([&]
        {
            // Opened for reading as well as writing, since writing alone would empty the file.
            std::fstream rewrite (path, std::ios::in | std::ios::out | std::ios::binary);
            std::error_code ignored;
            while (loading.load())
            {
                // The size stays above the first quarter, so those bytes are never removed and
                // only the rest needs writing back. The loop also watches the flag, which lets the
                // thread stop in the middle of a pass. Errors go into a code because an exception
                // leaving the thread would end the program.
                for (auto size = full - 4096; size > kept && loading.load(); size -= 4096)
                {
                    std::filesystem::resize_file (path, (std::uintmax_t) size, ignored);
                    cutting = true;
                }
                rewrite.seekp (kept);
                rewrite.write (data + kept, full - kept);
                rewrite.flush();
            }
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        // Waits for the first cut, so the load meets a file that is already changing. The deadline
        // keeps a thread that never gets to cut from hanging the test.
        while (! cutting.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();

        juce::String error;
        // The outcome is stored and judged after the join: leaving the test with the thread still
        // joinable would terminate the program. The flag has to drop before the join, since the
        // thread runs until it does.
        const bool loaded = processor.loadAudioFile (file, error);
        loading = false;
        shrinker.join();

        if (loaded)
        {
            EXPECT_LE (processor.loadedAudio.getNumSamples(), frames * 1152);
        }
        else
        {
            // Which text comes depends on where the cut fell: no reader or no frames found gives
            // the unsupported format, while a failed check or read gives the damaged file.
            EXPECT_TRUE (error == "Arquivo incompleto ou danificado: shrinking.mp3"
                         || error == juce::String (juce::CharPointer_UTF8 ("Formato n\xc3\xa3o suportado: shrinking.mp3"))) << error;
            EXPECT_EQ (processor.loadedFilePath, previous);
        }
    }
}

// Each file must be refused as damaged, not as unsupported or too long, and the take loaded before
// it must stay. The cases reach different checks: channel count, sample rate, chunk sizes, and the
// samples claimed against the frames found.
TEST (AudioFileLoading, DamagedHeadersAndClaimsBeyondTheDataAreRefused)
{
    ScratchFolder scratch;
    const auto previous = writeWavTake (scratch, "previous.wav", 4800, 48000.0);

    juce::FlacAudioFormat flac;
    // These 4410 samples later claim to be 39690000, which is 44100 * 900, exactly the longest
    // take allowed. The length limit lets that through, so the refusal has to come from counting
    // the frames.
    const auto shortFlac = scratch.file ("short.flac");
    ASSERT_TRUE (writeAudioFile (flac, shortFlac, sineBuffer (1, 4410, 44100.0), 44100.0));
    const auto longFlac = scratch.file ("long.flac");
    ASSERT_TRUE (writeAudioFile (flac, longFlac, sineBuffer (2, 96000, 48000.0), 48000.0));
    // Cutting these bytes in half leaves the stream header as it was: it still declares 96000
    // samples with only part of the frames behind it.
    const auto flacBytes = fileBytes (longFlac);
    const auto mp3 = committedMp3();

    // Some of these crashed or never finished reading: they must be refused before it.
    const struct { const char* what; juce::MemoryBlock bytes; const char* extension; } cases[] = {
        { "65535 channels of 255 bits", withTail (wavHeader ({ 65535, 8000, 8000, 1, 255 }, 1000), 1000), "wav" },
        { "65535 channels of 32768 bits", withTail (wavHeader ({ 65535, 8000, 8000, 1, 32768 }, 1000), 1000), "wav" },
        { "32767 channels of 2 bits", withTail (wavHeader ({ 32767, 8000, 8000 * 8191, 8191, 2 }, 8191 * 4), 8191 * 4), "wav" },
        { "32767 channels of 4 bits", withTail (wavHeader ({ 32767, 8000, 8000 * 16383, 16383, 4 }, 16383 * 4), 16383 * 4), "wav" },
        { "32767 channels of 6 bits", withTail (wavHeader ({ 32767, 8000, 8000 * 24575, 24575, 6 }, 24575 * 4), 24575 * 4), "wav" },
        { "a sampler chunk declaring 1 MB", wavWithOversizedChunk ("smpl", 1 << 20), "wav" },
        { "a cue chunk declaring 2 GB", wavWithOversizedChunk ("cue ", 0x7ffffff0), "wav" },
        { "a rate of 10 MHz", withTail (wavHeader (1, 10000000, 16, 2000), 2000), "wav" },
        { "an mp3 of its leading info frame alone", juce::MemoryBlock (mp3.getData(), 208), "mp3" },
        { "an mp3 whose info frame claims 13 minutes", mp3ClaimingFrames (30000), "mp3" },
        { "a 0.1 s flac claiming 15 minutes", flacClaimingSamples (fileBytes (shortFlac), 39690000), "flac" },
        { "a flac cut in half", juce::MemoryBlock (flacBytes.getData(), flacBytes.getSize() / 2), "flac" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HarmoraProcessor processor;
        ASSERT_TRUE (loadTake (processor, previous));

        const auto file = writeBytes (scratch, juce::String ("hostile.") + c.extension, c.bytes);
        juce::String error;
        EXPECT_FALSE (processor.loadAudioFile (file, error));
        EXPECT_EQ (error, "Arquivo incompleto ou danificado: " + file.getFileName());
        EXPECT_EQ (processor.loadedFilePath, previous);
        EXPECT_EQ (processor.loadedAudio.getNumSamples(), 4800);
    }
}

// Levels somewhat over full scale are real audio and load unchanged, while those far beyond it
// mean a wrong decode. The cases place the limit between a peak of 4 and one of 100. A peak of 0
// in the table marks a file that must be refused.
TEST (AudioFileLoading, ATakeFarBeyondFullScaleIsRefusedAsDamaged)
{
    ScratchFolder scratch;
    const auto previous = writeWavTake (scratch, "previous.wav", 4800, 48000.0);
    juce::WavAudioFormat wav;
    const auto floatWav = [&] (const char* name, float peak)
    {
        const auto file = scratch.file (name);
        // Written with 32 bits, which the WAV format stores as floats; integer samples could not
        // hold a peak above 1. The check is an EXPECT because an ASSERT returns without a value,
        // which a lambda that returns a file does not allow.
        EXPECT_TRUE (writeAudioFile (wav, file, sineBuffer (2, 4800, 48000.0, peak), 48000.0, 32));
        return file;
    };

    const struct { const char* what; juce::File file; float peak; } cases[] = {
        { "a float wav 3.5 dB over full scale", floatWav ("hot.wav", 1.5f), 1.5f },
        { "a float wav 12 dB over full scale", floatWav ("hotter.wav", 4.0f), 4.0f },
        { "a float wav 40 dB over full scale", floatWav ("blast.wav", 100.0f), 0.0f },
        { "a float wav at 1e5", floatWav ("damaged.wav", 1.0e5f), 0.0f },
        { "an mp3 whose gains are damaged", writeBytes (scratch, "damaged.mp3", mp3WithGainRaised (40)), 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HarmoraProcessor processor;
        ASSERT_TRUE (loadTake (processor, previous));

        juce::String error;
        const bool loaded = processor.loadAudioFile (c.file, error);
        if (c.peak > 0.0f)
        {
            ASSERT_TRUE (loaded) << error;
            // The margin is a thousandth of the peak, 0.0015 for 1.5, tight enough to show that
            // the take was neither clipped nor scaled down.
            EXPECT_NEAR (processor.loadedAudio.getMagnitude (0, 0, 4800), c.peak, 1.0e-3f * c.peak);
        }
        else
        {
            EXPECT_FALSE (loaded);
            EXPECT_EQ (error, "Arquivo incompleto ou danificado: " + c.file.getFileName());
            EXPECT_EQ (processor.loadedFilePath, previous);
        }
    }
}

// The limit is inclusive: 44100 * 900 = 39690000 samples load, and one more is refused. The file
// over the limit goes first, into a processor with no take, so the sample count must still be 0
// afterwards.
TEST (AudioFileLoading, FifteenMinutesAt44100IsTheLimit)
{
    ScratchFolder scratch;
    constexpr juce::int64 fifteenMinutes = 39690000;

    HarmoraProcessor processor;
    juce::String error;
    EXPECT_FALSE (processor.loadAudioFile (writeSparseWav (scratch, "over.wav", fifteenMinutes + 1), error));
    EXPECT_EQ (error, juce::String (juce::CharPointer_UTF8 ("Arquivo muito longo (m\xc3\xa1ximo 15 minutos).")));
    EXPECT_EQ (processor.loadedAudio.getNumSamples(), 0);

    error.clear();
    ASSERT_TRUE (processor.loadAudioFile (writeSparseWav (scratch, "limit.wav", fifteenMinutes), error)) << error;
    EXPECT_EQ (processor.loadedAudio.getNumSamples(), fifteenMinutes);
    // No prepareToPlay has run, so the playback copy stays at the file's rate and has the same
    // length.
    EXPECT_EQ (processor.playbackAudio.getNumSamples(), fifteenMinutes);
}

// A refusal must go unnoticed by whoever is listening: besides the take and its playback copy, the
// selection, the running preview and its position have to stay. The error is compared in full,
// because it separates a file that no reader accepts from an empty one and from one that is cut
// short.
TEST (AudioFileLoading, BadFilesAreRefusedAndKeepThePreviousTake)
{
    ScratchFolder scratch;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;

    const auto previous = writeWavTake (scratch, "previous.wav", 48000, 48000.0);

    const auto fullWav = scratch.file ("full.wav");
    writeAudioFile (wav, fullWav, sineBuffer (2, 48000, 48000.0), 48000.0);
    juce::MemoryBlock wavBytes;
    fullWav.loadFileAsData (wavBytes);
    const auto fullAiff = scratch.file ("full.aiff");
    writeAudioFile (aiff, fullAiff, sineBuffer (2, 48000, 48000.0), 48000.0);
    juce::MemoryBlock aiffBytes;
    fullAiff.loadFileAsData (aiffBytes);

    // Half of a valid file keeps its header intact, which goes on declaring the full size of the
    // samples.
    auto firstBytes = [] (const juce::MemoryBlock& bytes, size_t size) { return juce::MemoryBlock (bytes.getData(), size); };

    // A folder named like an audio file: its extension alone must not get it past the reader.
    scratch.file ("folder.wav").createDirectory();
    const juce::String unsupported (juce::CharPointer_UTF8 ("Formato n\xc3\xa3o suportado: "));
    const juce::String damaged ("Arquivo incompleto ou danificado: ");

    const struct { const char* what; juce::File file; juce::String error; } cases[] = {
        { "random bytes as wav", writeBytes (scratch, "noise.wav", randomBytes (5000)), unsupported + "noise.wav" },
        { "random bytes as aiff", writeBytes (scratch, "noise.aiff", randomBytes (5000)), unsupported + "noise.aiff" },
        { "random bytes as flac", writeBytes (scratch, "noise.flac", randomBytes (5000)), unsupported + "noise.flac" },
        { "random bytes as mp3", writeBytes (scratch, "noise.mp3", randomBytes (5000)), unsupported + "noise.mp3" },
        { "random bytes as ogg", writeBytes (scratch, "noise.ogg", randomBytes (5000)), unsupported + "noise.ogg" },
        { "header with no data", writeBytes (scratch, "empty.wav", wavHeader (2, 48000, 16, 0)), "Arquivo vazio." },
        { "truncated wav data chunk", writeBytes (scratch, "cut.wav", firstBytes (wavBytes, wavBytes.getSize() / 2)), damaged + "cut.wav" },
        { "truncated aiff sound chunk", writeBytes (scratch, "cut.aiff", firstBytes (aiffBytes, aiffBytes.getSize() / 2)), damaged + "cut.aiff" },
        { "header declares far more samples", writeBytes (scratch, "liar.wav", withTail (wavHeader (2, 48000, 16, 40000000), 1000)), damaged + "liar.wav" },
        { "a directory", scratch.file ("folder.wav"), unsupported + "folder.wav" },
        { "a missing path", scratch.file ("missing.wav"), unsupported + "missing.wav" },
        { "a text file", writeBytes (scratch, "notes.txt", randomBytes (100)), unsupported + "notes.txt" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HarmoraProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        ASSERT_TRUE (loadTake (processor, previous));
        previewSelection (processor, 0.25f, 0.5f);
        // Taken after the preview has started. No audio block is rendered before the comparison,
        // so only the load itself could move it.
        const int position = processor.previewPosition.load();

        juce::String error;
        EXPECT_FALSE (processor.loadAudioFile (c.file, error));
        EXPECT_EQ (error, c.error);
        EXPECT_EQ (processor.loadedFilePath, previous);
        EXPECT_EQ (processor.loadedAudio.getNumSamples(), 48000);
        EXPECT_EQ (processor.playbackAudio.getNumSamples(), 48000);
        EXPECT_FLOAT_EQ (processor.selectionStart.load(), 0.25f);
        EXPECT_FLOAT_EQ (processor.selectionEnd.load(), 0.5f);
        EXPECT_TRUE (processor.previewing.load());
        EXPECT_EQ (processor.previewPosition.load(), position);
    }
}

// The opposite of a refusal: a successful load drops the selection, stops the preview and goes
// back to the start, since the old positions mean nothing in another take.
TEST (AudioFileLoading, ALoadResetsSelectionPreviewAndPosition)
{
    ScratchFolder scratch;
    HarmoraProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (loadTake (processor, writeWavTake (scratch, "first.wav", 48000, 48000.0)));
    previewSelection (processor, 0.5f, 0.75f);
    // The selection starts at 0.5 of 48000 samples. Checking this first proves that there is
    // something for the second load to reset.
    ASSERT_EQ (processor.previewPosition.load(), 24000);

    ASSERT_TRUE (loadTake (processor, writeWavTake (scratch, "second.wav", 44100, 44100.0)));
    EXPECT_FALSE (processor.previewing.load());
    EXPECT_EQ (processor.previewPosition.load(), 0);
    EXPECT_FLOAT_EQ (processor.selectionStart.load(), 0.0f);
    EXPECT_FLOAT_EQ (processor.selectionEnd.load(), 0.0f);
    EXPECT_DOUBLE_EQ (processor.loadedSampleRate, 44100.0);
    // The loaded take keeps the file's 44100 samples, while the playback copy of the same second
    // has 48000 at the device's rate.
    EXPECT_EQ (processor.loadedAudio.getNumSamples(), 44100);
    EXPECT_DOUBLE_EQ (processor.playbackSampleRate, 48000.0) << "the copy follows the device once it has run";
    EXPECT_EQ (processor.playbackAudio.getNumSamples(), 48000);
}

// Until prepareToPlay has given a device rate there is nothing to resample to, so the copy has the
// file's rate and length.
TEST (AudioFileLoading, BeforeTheDeviceRunsTheCopyIsAtTheFileRate)
{
    ScratchFolder scratch;
    HarmoraProcessor processor;
    ASSERT_TRUE (loadTake (processor, writeWavTake (scratch, "take.wav", 44100, 44100.0)));
    EXPECT_DOUBLE_EQ (processor.playbackSampleRate, 44100.0);
    EXPECT_EQ (processor.playbackAudio.getNumSamples(), 44100);
}

TEST (AudioFileLoading, ADeadRightChannelPlaysTheLeftOnBothSides)
{
    ScratchFolder scratch;
    auto audio = sineBuffer (2, 4800, 48000.0);
    // Scaled to 0.2 % of the left channel, well below the 2 % at which a channel counts as dead.
    audio.applyGain (1, 0, audio.getNumSamples(), 0.002f);
    juce::WavAudioFormat wav;
    ASSERT_TRUE (writeAudioFile (wav, scratch.file ("dead.wav"), audio, 48000.0, 24));

    HarmoraProcessor processor;
    ASSERT_TRUE (loadTake (processor, scratch.file ("dead.wav")));
    EXPECT_EQ (maxDifference (processor.loadedAudio, 0, processor.loadedAudio, 1), 0.0f);
    EXPECT_EQ (maxDifference (processor.playbackAudio, 0, processor.playbackAudio, 1), 0.0f);
    // Two equal channels could also come from copying the quiet one over the loud one. The level
    // on the right rules that out.
    EXPECT_GT (processor.playbackAudio.getMagnitude (1, 0, 4800), 0.4f);
}

TEST (TakeBuffers, DeadStereoChannelAtTheTwoPercentEdge)
{
    const struct { const char* what; int channels; float left; float right; float expectedLeft; float expectedRight; } cases[] = {
        { "right exactly 2 % stays", 2, 0.5f, 0.01f, 0.5f, 0.01f },
        { "right below 2 % copies left", 2, 0.5f, 0.001f, 0.5f, 0.5f },
        { "right silent copies left", 2, 0.5f, 0.0f, 0.5f, 0.5f },
        { "left below 2 % copies right", 2, 0.001f, 0.5f, 0.5f, 0.5f },
        { "left exactly 2 % stays", 2, 0.01f, 0.5f, 0.01f, 0.5f },
        { "both silent stay", 2, 0.0f, 0.0f, 0.0f, 0.0f },
        { "one channel stays", 1, 0.5f, 0.0f, 0.5f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::AudioBuffer<float> buffer (c.channels, 100);
        buffer.clear();
        // One sample per channel in a cleared buffer sets its peak. The right one sits at another
        // place and is negative, so peaks must be compared by size, over the whole buffer.
        buffer.setSample (0, 10, c.left);
        if (c.channels == 2)
            buffer.setSample (1, 20, -c.right);

        fixDeadStereoChannel (buffer);
        EXPECT_FLOAT_EQ (buffer.getMagnitude (0, 0, 100), c.expectedLeft);
        if (c.channels == 2)
        {
            EXPECT_FLOAT_EQ (buffer.getMagnitude (1, 0, 100), c.expectedRight);
        }
    }
}

// Pins the exact lengths, rounding included: 48000 samples taken from 48000 to 44100 Hz give
// 44099, although the plain quotient is 44100. Rates 0.3 Hz apart leave the length alone, and an
// empty source still gives one sample.
TEST (TakeBuffers, ResampledLengths)
{
    const struct { int length; double from; double to; int expected; } cases[] = {
        { 48000, 48000.0, 44100.0, 44099 },
        { 44100, 44100.0, 48000.0, 48000 },
        { 48000, 48000.0, 48000.3, 48000 },
        { 0, 44100.0, 48000.0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " -> " + juce::String (c.to));
        const auto source = sineBuffer (2, c.length, c.from);
        const auto result = resampleBuffer (source, c.from, c.to);
        EXPECT_EQ (result.getNumChannels(), 2);
        EXPECT_EQ (result.getNumSamples(), c.expected);
    }
}

TEST (TakeBuffers, CloseRatesCopyAndOthersKeepTheTone)
{
    const auto source = sineBuffer (1, 48000, 48000.0);
    const auto copy = resampleBuffer (source, 48000.0, 48000.3);
    // A difference of exactly 0 shows that the samples were copied; interpolation would leave
    // small deviations.
    EXPECT_EQ (maxDifference (copy, 0, source, 0), 0.0f);

    // The 220 Hz tone at 44.1 kHz: the same number of cycles per second at the new rate.
    const auto resampled = resampleBuffer (source, 48000.0, 44100.0);
    // A sine changes sign twice in each cycle, so 220 Hz over one second gives 440 changes, with 2
    // allowed for the ends. Had the rate been relabelled without resampling, the number of samples
    // would not fit.
    int crossings = 0;
    for (int i = 1; i < resampled.getNumSamples(); ++i)
        crossings += (resampled.getSample (0, i - 1) < 0.0f) != (resampled.getSample (0, i) < 0.0f);
    EXPECT_NEAR (crossings, 440, 2);
    EXPECT_NEAR (resampled.getMagnitude (0, 100, 44000), 0.5f, 0.01f);
}

TEST (Selection, RuleForOrderAndWidth)
{
    // A power of two, so that edges such as 2112 / 8192 are exact floats and the 63 and 64 sample
    // cases do not hinge on rounding. Other products are cut down: 0.1 * 8192 = 819.2 gives 819.
    constexpr int length = 8192;
    const struct { const char* what; float a; float b; int start; int end; } cases[] = {
        { "none", 0.0f, 0.0f, 0, length },
        { "in order", 0.1f, 0.2f, 819, 1638 },
        { "reversed", 0.2f, 0.1f, 819, 1638 },
        { "63 samples give the whole take", 0.25f, 2111.0f / length, 0, length },
        { "64 samples give exactly those", 0.25f, 2112.0f / length, 2048, 2112 },
        { "edges beyond 0..1 are clamped", -0.5f, 1.5f, 0, length },
    };

    HarmoraProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor.selectionStart = c.a;
        processor.selectionEnd = c.b;
        // Starting at -1, which is no valid result, shows that selectionRange sets both values
        // every time.
        int start = -1, end = -1;
        processor.selectionRange (length, start, end);
        EXPECT_EQ (start, c.start);
        EXPECT_EQ (end, c.end);
    }

    int start = -1, end = -1;
    // An empty take gives an empty range at 0, so the rule for the whole take holds here too.
    processor.selectionRange (0, start, end);
    EXPECT_EQ (start, 0);
    EXPECT_EQ (end, 0);
}

TEST (Preview, StartNeedsATakeAndBeginsAtTheSection)
{
    HarmoraProcessor empty;
    empty.startPreview();
    EXPECT_FALSE (empty.previewing.load());

    ScratchFolder scratch;
    HarmoraProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (loadTake (processor, writeWavTake (scratch, "take.wav", 48000, 48000.0)));
    // The edges are given in reverse. The preview must begin at the smaller one, 0.5 * 48000 =
    // 24000, and not at the value stored as the start.
    previewSelection (processor, 0.75f, 0.5f);
    EXPECT_TRUE (processor.previewing.load());
    EXPECT_EQ (processor.previewPosition.load(), 24000);
    EXPECT_FLOAT_EQ (processor.playPositionFraction(), 0.5f);

    // The start is still 0.75, so the section is now only 10 samples wide.
    processor.selectionEnd = 0.75f + 10.0f / 48000.0f;
    processor.startPreview();
    EXPECT_EQ (processor.previewPosition.load(), 0) << "a section narrower than 64 samples plays the whole take";
}

TEST (TakeHandOver, APrepareOnAnotherThreadDuringALoadLeavesTheNewTakesCopyAtTheDeviceRate)
{
    // A host may call prepareToPlay on its own thread while the editor loads a take: the
    // copy that plays afterwards must be the new take's, at the rate of the last prepare.
    ScratchFolder scratch;
    juce::WavAudioFormat wav;
    // The takes differ in channels, rate and duration, one second against two, so a copy left over
    // from the other take cannot pass for the right one.
    const juce::File takes[] { scratch.file ("stereo.wav"), scratch.file ("mono.wav") };
    ASSERT_TRUE (writeAudioFile (wav, takes[0], sineBuffer (2, 44100, 44100.0), 44100.0));
    ASSERT_TRUE (writeAudioFile (wav, takes[1], sineBuffer (1, 64000, 32000.0), 32000.0));
    const double deviceRates[] { 48000.0, 44100.0, 96000.0 };

    HarmoraProcessor processor;
    processor.prepareToPlay (deviceRates[0], 512);

    for (int round = 0; round < 100; ++round)
    {
        SCOPED_TRACE (round);
        // The first prepare used entry 0 and round 0 takes entry 1, so every prepare in the loop
        // really changes the rate. Three rates against two takes go through all six pairings.
        const double deviceRate = deviceRates[(round + 1) % 3];
        std::atomic<int> ready { 0 };
        // Each thread counts itself in and spins until both are there, so that the prepare and the
        // load begin as close together as possible.
        const auto startTogether = [&ready]
        {
            ++ready;
            while (ready.load() < 2) {}
        };

        std::thread host ([&]
        {
            startTogether();
            processor.prepareToPlay (deviceRate, 512);
        });
        startTogether();
        ASSERT_TRUE (loadTake (processor, takes[round % 2]));
        host.join();

        // Computed after the join, when neither thread touches the processor any more. Whichever
        // of the two finished last, the copy must have the channels and length of this round's
        // take at this round's rate.
        const auto expected = resampleBuffer (processor.loadedAudio, processor.loadedSampleRate, deviceRate);
        EXPECT_DOUBLE_EQ (processor.playbackSampleRate, deviceRate);
        EXPECT_EQ (processor.playbackAudio.getNumChannels(), expected.getNumChannels());
        EXPECT_EQ (processor.playbackAudio.getNumSamples(), expected.getNumSamples());
    }
}
