/*
 * Drives HarmoraProcessor's recording from start to finished file and checks both the processor's
 * state and the bytes on disk. A test builds a processor for a plug-in or the standalone program,
 * gives it a rate with prepareToPlay, calls startRecording, and plays a computed signal through
 * processBlock. stopRecording then returns the file, which is read back with readWav or
 * loadAudioFile and compared with the same computed signal. The audio side, the recording thread
 * and the message thread meet in atomics such as activeWriter and recordedSamples, so tests either
 * keep their input within the FIFO or wait for the writer. User folders lie inside a temporary
 * home, which must outlive the processor.
 */
#include <gtest/gtest.h>

#include "processor/HarmoraProcessor.h"
#include "processor/UserFolders.h"
#include "tests/support/MessagePump.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/WrittenFiles.h"

#include <thread>

#if JUCE_LINUX
 #include <poll.h>
 #include <signal.h>
 #include <sys/wait.h>
 #include <unistd.h>
#endif

namespace
{
using WrapperType = juce::AudioProcessor::WrapperType;

// Created the way the framework's wrappers create it: the wrapper type is set first.
std::unique_ptr<HarmoraProcessor> makeProcessor (WrapperType type, int inputs = 2)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto processor = std::make_unique<HarmoraProcessor>();
    // The type is put back to undefined so that a processor created later by other means does not
    // inherit it.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    juce::AudioProcessor::BusesLayout layout;
    // Any count other than 1 gives a stereo input. The output stays stereo, so a mono case still
    // runs on a two-channel block.
    layout.inputBuses.add (inputs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    // EXPECT rather than ASSERT, because an ASSERT returns without a value and does not compile in
    // a function that returns one.
    EXPECT_TRUE (processor->setBusesLayout (layout));
    return processor;
}

// Channel c holds (c + 1) * 0.01 * (first + i) % 50: distinct per channel and per sample.
juce::AudioBuffer<float> inputBlock (int length, int first = 0)
{
    // Both channels are filled even for a mono input. The ramp restarts after 50 samples and peaks
    // at 0.49 in channel 0 and 0.98 in channel 1, so samples stay below full scale and swapped
    // channels show up in a comparison.
    juce::AudioBuffer<float> block (2, length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            block.setSample (c, i, (float) (c + 1) * 0.01f * (float) ((first + i) % 50));
    return block;
}

// The block is overwritten with the processor's output, so a test that needs the input again has
// to compute it anew with inputBlock.
void process (HarmoraProcessor& processor, juce::AudioBuffer<float>& block)
{
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
}

// Plays the blocks back to back without waiting for the recording thread. Callers must therefore
// stay below the FIFO's 32768 samples in total; the largest use here is 40 blocks of 512, or
// 20480.
void feed (HarmoraProcessor& processor, int blocks, int length)
{
    for (int b = 0; b < blocks; ++b)
    {
        // Starting at b * length continues the ramp across blocks, so 8 blocks of 512 equal one
        // inputBlock (4096) and can be compared with it in one go.
        auto block = inputBlock (length, b * length);
        process (processor, block);
    }
}

// A free function rather than a fixture member alone, because LongTake has a home but no fixture.
juce::File recordingsFolderOf (const TemporaryHome& home)
{
    return home.documents().getChildFile ("Harmora").getChildFile (juce::String::fromUTF8 (u8"Gravações"));
}

// Plays blocks of the input no faster than the recording thread takes them into the file
// of the one recording in folder, so that its FIFO never has to drop one.
void feedAtWritingPace (HarmoraProcessor& processor, const juce::File& folder, int channels, int blocks, int length)
{
    // The recording must already be running, since its file is looked up once, here. A failed
    // ASSERT leaves only this function and not the calling test, which is why callers check
    // recordedSamples afterwards.
    const auto files = folder.findChildFiles (juce::File::findFiles, false);
    ASSERT_EQ (files.size(), 1);
    // A 24-bit sample takes 3 bytes, so a mono frame is 3 bytes and a stereo frame 6. The header
    // is counted as a few frames too, which is small against the 16384 samples of slack.
    const auto bytesPerFrame = 3 * channels;

    for (int b = 0; b < blocks; ++b)
    {
        auto block = inputBlock (length, b * length);
        // Waiting after the block leaves at least about half the FIFO free for the next one, so
        // block lengths must stay well under 16384. Once the recording reaches its time limit
        // recordedSamples stands still, and the wait ends as the file catches up.
        process (processor, block);
        // At most half of the FIFO's 32768 samples wait to be written.
        ASSERT_TRUE (pumpMessagesUntil ([&]
            { return processor.recordedSamples.load() - files[0].getSize() / bytesPerFrame < 16384; }));
    }
}

// A new fixture object is made for each test, so tests share no recordings. The home is destroyed
// after the test body's locals, and so after the processor that writes into it.
class RecordingTest : public testing::Test
{
protected:
    juce::File recordingsFolder() const { return recordingsFolderOf (home); }

    TemporaryHome home;
};
}

// prepareToPlay is left out, which is what makes the device count as not running. The refusal has
// to come before any side effect: no writer, no Documents folder, and a running preview left
// alone.
TEST_F (RecordingTest, RefusesBeforeTheDeviceRunsAndCreatesNoFolder)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    // Set directly instead of through startPreview, since the test only needs to see whether a
    // refused start clears the flag.
    processor->previewing = true;
    juce::String error;

    EXPECT_FALSE (processor->startRecording (error));
    EXPECT_EQ (error, juce::String::fromUTF8 (u8"O áudio não está ligado. Confira a placa de som em Options."));
    EXPECT_EQ (processor->activeWriter.load(), nullptr);
    EXPECT_FALSE (home.documents().exists());
    EXPECT_TRUE (processor->previewing.load());
}

TEST_F (RecordingTest, RefusesWhileARenderRunsBeforeLookingAtTheDevice)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    const auto take = home.folder.getChildFile ("take.wav");
    // Thirty seconds of audio, 1440000 samples, give the render enough work to be still running
    // when both refusals are checked.
    juce::AudioBuffer<float> audio (1, 48000 * 30);
    audio.clear();
    ASSERT_TRUE (writeWav24 (take, audio, 48000.0));
    juce::String error;
    ASSERT_TRUE (processor->loadAudioFile (take, error));
    juce::File folder;
    ASSERT_TRUE (processor->startRender (folder, error));

    // The first pass has no device rate, so two reasons to refuse hold at once and the render's
    // text must win. The second pass prepares the device and leaves the render as the only reason.
    for (double rate : { 0.0, 48000.0 })
    {
        if (rate > 0.0)
            processor->prepareToPlay (rate, 512);

        EXPECT_FALSE (processor->startRecording (error));
        EXPECT_EQ (error, "Aguarde terminar de gerar o harmora.");
    }
    EXPECT_FALSE (recordingsFolder().exists());
}

TEST_F (RecordingTest, RefusesWhenTheFolderCannotBeMade)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    processor->prepareToPlay (48000.0, 512);
    // A plain file takes the place of the Documents folder, so no folder can be created beneath
    // it.
    ASSERT_TRUE (home.documents().replaceWithText ("not a folder"));
    processor->previewing = true;

    juce::String error;
    EXPECT_FALSE (processor->startRecording (error));
    EXPECT_EQ (error, juce::String::fromUTF8 (u8"Não foi possível criar a pasta ") + recordingsFolder().getFullPathName());
    EXPECT_EQ (processor->activeWriter.load(), nullptr);
    EXPECT_TRUE (processor->previewing.load());
}

// Linux only: it leans on Linux's 4096-byte path limit, deep enough for folders that can be
// made below it. On Windows the framework's file calls stop at 260 characters for folders
// and files alike.
#if JUCE_LINUX
TEST_F (RecordingTest, RefusesWhenTheFileCannotBeOpened)
{
    // Documents so deep that the folder can be made but the file's path is over the system's limit.
    auto deep = home.folder;
    // Each pass adds 201 characters, a separator and a 200-letter name. A single name has to stay
    // within the 255 bytes that Linux file systems commonly allow, hence many levels instead of
    // one long name.
    while (deep.getFullPathName().length() < 4000)
        deep = deep.getChildFile (juce::String::repeatedString ("d", 200));
    ASSERT_TRUE (deep.createDirectory().wasOk());
    // Declared before the processor so that these folders are still in force when the processor is
    // destroyed.
    const harmora::ScopedUserFolders deepFolders ({ deep.getChildFile ("Documents"), home.folder.getChildFile (".config") });

    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    processor->prepareToPlay (48000.0, 512);
    const auto folder = deep.getChildFile ("Documents").getChildFile ("Harmora").getChildFile (juce::String::fromUTF8 (u8"Gravações"));

    juce::String error;
    EXPECT_FALSE (processor->startRecording (error));
    EXPECT_EQ (error, juce::String::fromUTF8 (u8"Não foi possível gravar em ") + folder.getFullPathName());
    // Shows that the start got past making the folder and failed at the file, which separates this
    // case from the one where the folder itself cannot be made.
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (processor->activeWriter.load(), nullptr);
}
#endif

// Covers the ordinary path for mono and stereo: the file's channel count follows the input bus,
// its rate follows prepareToPlay, and its samples match the input within one 24-bit step.
TEST_F (RecordingTest, RecordsOneOrTwoChannelsOfTheInputAtTheDevicesRate)
{
    struct Case
    {
        int inputs;
        double rate;
    };

    for (const auto& c : { Case { 1, 48000.0 }, Case { 2, 44100.0 }, Case { 2, 96000.0 } })
    {
        SCOPED_TRACE (juce::String (c.inputs) + " inputs at " + juce::String (c.rate));
        auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3, c.inputs);

        // A take at another rate must not decide the recording's rate.
        const auto take = home.folder.getChildFile ("take.wav");
        ASSERT_TRUE (writeWav24 (take, inputBlock (2205), 22050.0));
        juce::String error;
        ASSERT_TRUE (processor->loadAudioFile (take, error));
        processor->prepareToPlay (c.rate, 512);
        // Starts a preview so that there is something for a successful startRecording to end. The
        // refused starts in other tests must leave the preview running instead.
        processor->startPreview();

        ASSERT_TRUE (processor->startRecording (error)) << error;
        EXPECT_FALSE (processor->previewing.load());
        feed (*processor, 8, 512);
        // The file is read straight after this call, so stopRecording must have written out
        // whatever was still in the FIFO and closed the file before it returns.
        const auto file = processor->stopRecording();

        EXPECT_EQ (file.getParentDirectory(), recordingsFolder());
        const auto wav = readWav (file);
        ASSERT_TRUE (wav.opened);
        EXPECT_EQ (wav.channels, c.inputs);
        EXPECT_EQ (wav.bitsPerSample, 24);
        EXPECT_EQ (wav.sampleRate, c.rate);
        ASSERT_EQ (wav.audio.getNumSamples(), 8 * 512);

        const auto expected = inputBlock (8 * 512);
        // Only the input's own channels are compared, as a mono recording has no second channel to
        // read.
        for (int ch = 0; ch < c.inputs; ++ch)
            for (int i = 0; i < 8 * 512; ++i)
                ASSERT_NEAR (wav.audio.getSample (ch, i), expected.getSample (ch, i), pcm24Step) << ch << " " << i;

        // The count survives the stop and goes back to zero only with a later recording. The peak
        // is 0.49 for one input and 0.98 for two.
        EXPECT_EQ (processor->recordedSamples.load(), 8 * 512);
        // With one input, the louder second channel of the block is output-only and must not count.
        EXPECT_NEAR (processor->inputPeak.load(), (float) c.inputs * 0.01f * 49, 1.0e-6f);
    }
}

TEST_F (RecordingTest, TheFileIsNamedAfterTheTimeAndASecondRecordingInTheSameSecondGetsItsOwnFile)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    processor->prepareToPlay (48000.0, 512);

    // Files that a recording of this second or the next would otherwise be named like.
    ASSERT_TRUE (recordingsFolder().createDirectory().wasOk());
    // Two stamps are taken because the clock may move to the next second between here and
    // startRecording. Whichever second the start falls in, its plain name is already in use and
    // the recording has to take the " (2)" form.
    const auto now = juce::Time::getCurrentTime();
    juce::StringArray stamps;
    for (int s = 0; s < 2; ++s)
    {
        stamps.add ((now + juce::RelativeTime::seconds (s)).formatted ("%Y-%m-%d %H%M%S"));
        ASSERT_TRUE (recordingsFolder().getChildFile (juce::String::fromUTF8 (u8"Gravação ") + stamps[s] + ".wav")
                         .replaceWithText ("earlier"));
    }

    juce::String error;
    ASSERT_TRUE (processor->startRecording (error));
    feed (*processor, 2, 256);
    const auto file = processor->stopRecording();

    EXPECT_TRUE (file.getFileName() == juce::String::fromUTF8 (u8"Gravação ") + stamps[0] + " (2).wav"
                 || file.getFileName() == juce::String::fromUTF8 (u8"Gravação ") + stamps[1] + " (2).wav")
        << file.getFileName();
    EXPECT_EQ (readWav (file).audio.getNumSamples(), 512);
    // The files that were there first must keep their contents, which proves the recording did not
    // overwrite the name it collided with.
    for (const auto& stamp : stamps)
        EXPECT_EQ (recordingsFolder().getChildFile (juce::String::fromUTF8 (u8"Gravação ") + stamp + ".wav")
                       .loadFileAsString(), "earlier");
}

// A second start while recording reports success and changes nothing: same writer, same count,
// error text not written. The final file of 200 samples holds the 100 from before the second call
// and the 100 after it.
TEST_F (RecordingTest, StartingAgainKeepsTheRunningRecording)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    processor->prepareToPlay (48000.0, 512);
    juce::String error;
    ASSERT_TRUE (processor->startRecording (error));
    const auto* writer = processor->activeWriter.load();
    feed (*processor, 1, 100);

    // A marker value, so that even clearing the text would be noticed.
    error = "untouched";
    EXPECT_TRUE (processor->startRecording (error));
    EXPECT_EQ (error, "untouched");
    EXPECT_EQ (processor->activeWriter.load(), writer);
    EXPECT_EQ (processor->recordedSamples.load(), 100);
    feed (*processor, 1, 100);
    EXPECT_EQ (readWav (processor->stopRecording()).audio.getNumSamples(), 200);
}

TEST_F (RecordingTest, StopWithoutARecordingReturnsNoFileAndAStopRightAfterTheStartAValidOne)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    // Stopping is allowed even before prepareToPlay has been called and gives an empty File.
    EXPECT_EQ (processor->stopRecording(), juce::File());

    processor->prepareToPlay (48000.0, 512);
    juce::String error;
    ASSERT_TRUE (processor->startRecording (error));
    const auto file = processor->stopRecording();

    EXPECT_EQ (processor->activeWriter.load(), nullptr);
    const auto wav = readWav (file);
    ASSERT_TRUE (wav.opened);
    EXPECT_EQ (wav.channels, 2);
    EXPECT_EQ (wav.bitsPerSample, 24);
    // No block was processed, so the file is a header without samples, yet it must open with the
    // right format.
    EXPECT_EQ (wav.audio.getNumSamples(), 0);
    EXPECT_EQ (processor->stopRecording(), juce::File());
}

TEST_F (RecordingTest, DestroyingTheProcessorDuringARecordingLeavesACompleteClosedFile)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    processor->prepareToPlay (48000.0, 512);
    juce::String error;
    ASSERT_TRUE (processor->startRecording (error));
    feed (*processor, 40, 512);
    // Runs the destructor with the recording still going and without stopRecording. The 20480
    // samples fit the FIFO, so any that are missing were lost in the shutdown and not in the feed.
    processor.reset();

    const auto files = recordingsFolder().findChildFiles (juce::File::findFiles, false);
    ASSERT_EQ (files.size(), 1);
    const auto wav = readWav (files[0]);
    ASSERT_TRUE (wav.opened);
    EXPECT_EQ (wav.audio.getNumSamples(), 40 * 512);
    // A closed file's header accounts for every byte: 24-bit stereo samples after a 44-byte header at most.
    EXPECT_LE (files[0].getSize(), 40 * 512 * 6 + 44 + 200);
    // 20480 frames of 6 bytes are 122880 bytes of audio, so the size must lie between 122924 and
    // 123124 bytes.
    EXPECT_GE (files[0].getSize(), 40 * 512 * 6 + 44);
}

// A block goes into the FIFO whole or not at all. recordedSamples counts what was played in, so it
// can be larger than the number of samples in the file.
TEST_F (RecordingTest, ABlockTheFifoCannotHoldIsCountedButMissingFromTheFile)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    processor->prepareToPlay (48000.0, 512);
    juce::String error;
    ASSERT_TRUE (processor->startRecording (error));

    // 40000 samples exceed the FIFO's 32768, so this block is dropped even though the FIFO is
    // empty.
    auto tooLong = inputBlock (40000);
    process (*processor, tooLong);
    // The offset of 7 tells the blocks apart: this one starts at 0.07 in channel 0 and the dropped
    // one at 0, so the first sample of the file shows which block it came from.
    auto fits = inputBlock (512, 7);
    process (*processor, fits);
    const auto file = processor->stopRecording();

    EXPECT_EQ (processor->recordedSamples.load(), 40512);
    const auto wav = readWav (file);
    ASSERT_EQ (wav.audio.getNumSamples(), 512);
    EXPECT_NEAR (wav.audio.getSample (0, 0), inputBlock (512, 7).getSample (0, 0), pcm24Step);
}

TEST_F (RecordingTest, RecordsExactlyUpToFifteenMinutesSoTheTakeLoadsAndTheStandaloneProgramIsHeardAgain)
{
    // 8 kHz and one channel keep a quarter of an hour small; the blocks do not divide it.
    const double rate = 8000.0;
    const juce::int64 limit = 900 * 8000;
    const int blockLength = 4096;
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_Standalone, 1);
    processor->prepareToPlay (rate, blockLength);
    juce::String error;
    ASSERT_TRUE (processor->startRecording (error)) << error;

    // 7200000 / 4096 rounds down to 1757 blocks, or 7196672 samples. The next block then has 3328
    // samples below the limit and 768 beyond it.
    const int blocksBelowLimit = (int) (limit / blockLength);
    feedAtWritingPace (*processor, recordingsFolder(), 1, blocksBelowLimit, blockLength);
    ASSERT_EQ (processor->recordedSamples.load(), (juce::int64) blocksBelowLimit * blockLength);

    // The block that crosses the limit is recorded up to it, and kept from the speakers.
    auto last = inputBlock (blockLength, blocksBelowLimit * blockLength);
    process (*processor, last);
    EXPECT_EQ (processor->recordedSamples.load(), limit);
    // The whole block is silent, including the 768 samples past the limit. From the next block on
    // the standalone program is heard again, although stopRecording has not been called yet.
    EXPECT_EQ (last.getMagnitude (0, last.getNumSamples()), 0.0f);

    auto after = inputBlock (blockLength);
    process (*processor, after);
    EXPECT_EQ (processor->recordedSamples.load(), limit);
    EXPECT_GT (after.getMagnitude (0, after.getNumSamples()), 0.0f);

    const auto file = processor->stopRecording();
    ASSERT_TRUE (processor->loadAudioFile (file, error)) << error;
    const auto& take = processor->loadedAudio;
    ASSERT_EQ (take.getNumSamples(), limit);
    // Compares the last 8192 samples. They span the shortened final block and the one before it,
    // so a gap or a shift at the limit would show as a mismatch in the ramp.
    const auto end = inputBlock (2 * blockLength, (int) limit - 2 * blockLength);
    for (int i = 0; i < end.getNumSamples(); ++i)
        ASSERT_NEAR (take.getSample (0, (int) limit - end.getNumSamples() + i), end.getSample (0, i), pcm24Step) << i;
}

// The limit in samples is 900 seconds times 44100, or 39690000. The home is a local declared first
// here, so it is destroyed after the processor.
TEST (LongTake, ARecordingThatRunsIntoTheLimitAt44100HertzLoadsWhole)
{
    TemporaryHome home;
    // 44.1 kHz in blocks of 512 samples: the limit falls 240 samples before the end of a block.
    const juce::int64 limit = 39690000;
    const int blockLength = 512;
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3, 1);
    processor->prepareToPlay (44100.0, blockLength);
    juce::String error;
    ASSERT_TRUE (processor->startRecording (error)) << error;

    // A second on past the limit, as a singer who does not watch the clock.
    const int blocks = (int) (limit / blockLength) + 1 + 86;
    feedAtWritingPace (*processor, recordingsFolderOf (home), 1, blocks, blockLength);
    EXPECT_EQ (processor->recordedSamples.load(), limit);

    const auto file = processor->stopRecording();
    ASSERT_TRUE (processor->loadAudioFile (file, error)) << error;
    const auto& take = processor->loadedAudio;
    ASSERT_EQ (take.getNumSamples(), limit);
    // The last 2048 samples of the take must be the input just before the limit, not the input
    // played after it.
    const auto end = inputBlock (4 * blockLength, (int) limit - 4 * blockLength);
    for (int i = 0; i < end.getNumSamples(); ++i)
        ASSERT_NEAR (take.getSample (0, (int) limit - end.getNumSamples() + i), end.getSample (0, i), pcm24Step) << i;
}

// The same block goes through both wrapper types while recording. Only the standalone output is
// silenced; counting and the input peak carry on in both, and after the stop both are audible.
TEST_F (RecordingTest, TheStandaloneProgramIsSilentWhileItRecordsAndThePlugInKeepsHarmonising)
{
    struct Case
    {
        WrapperType type;
        bool silent;
    };

    for (const auto& c : { Case { juce::AudioProcessor::wrapperType_Standalone, true },
                           Case { juce::AudioProcessor::wrapperType_VST3, false } })
    {
        SCOPED_TRACE (juce::AudioProcessor::getWrapperTypeDescription (c.type));
        auto processor = makeProcessor (c.type);
        processor->prepareToPlay (48000.0, 16384);
        // Guards the test's premise: if the wrapper type had not reached the processor, both cases
        // would run the same way.
        ASSERT_EQ (processor->wrapperType, c.type);

        juce::String error;
        ASSERT_TRUE (processor->startRecording (error));
        // A made-up note, so that the reset to -1 in the silent case can be seen.
        processor->detectedNote = 60;

        // Longer than the latency, so the delayed dry signal reaches the output.
        auto block = inputBlock (16384);
        process (*processor, block);

        EXPECT_EQ (block.getMagnitude (0, block.getNumSamples()) == 0.0f, c.silent);
        // Checked only for the standalone program, because the plug-in goes on processing and its
        // note then depends on the signal.
        if (c.silent)
        {
            EXPECT_EQ (processor->detectedNote.load(), -1);
        }
        EXPECT_EQ (processor->recordedSamples.load(), 16384);
        EXPECT_GT (processor->inputPeak.load(), 0.0f);

        processor->stopRecording();
        auto afterwards = inputBlock (16384);
        process (*processor, afterwards);
        EXPECT_GT (afterwards.getMagnitude (0, afterwards.getNumSamples()), 0.0f);
    }
}

TEST_F (RecordingTest, LoadingIsRefusedWhileARenderOrARecordingRuns)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    processor->prepareToPlay (48000.0, 512);
    const auto take = home.folder.getChildFile ("take.wav");
    juce::AudioBuffer<float> audio (1, 48000 * 30);
    audio.clear();
    ASSERT_TRUE (writeWav24 (take, audio, 48000.0));
    juce::String error;
    ASSERT_TRUE (processor->startRecording (error));

    // Here only the recording is running, so its text is the one expected. The last check has a
    // render running as well and expects the render's.
    EXPECT_FALSE (processor->loadAudioFile (take, error));
    EXPECT_EQ (error, juce::String::fromUTF8 (u8"Pare a gravação primeiro."));

    // A render may start during a recording; with both running the render's text comes first.
    processor->stopRecording();
    ASSERT_TRUE (processor->loadAudioFile (take, error));
    ASSERT_TRUE (processor->startRecording (error));
    juce::File folder;
    ASSERT_TRUE (processor->startRender (folder, error));
    EXPECT_FALSE (processor->loadAudioFile (take, error));
    EXPECT_EQ (error, "Aguarde terminar de gerar o harmora.");
}

// Linux only: the recording process is a forked child, killed outright.
#if JUCE_LINUX
TEST_F (RecordingTest, AProcessKilledDuringARecordingLeavesAFileThatLoadsWithAllButTheLastMoments)
{
    const int blocks = 188, blockLength = 512;    // two seconds at 48 kHz
    // The child sends one byte through this pipe once its file is far enough along; the parent
    // kills it only after that, or after a timeout.
    int ready[2];
    ASSERT_EQ (pipe (ready), 0);

    const pid_t child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        // Records, tells the parent, and waits to be killed with the file still open.
        auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        processor->prepareToPlay (48000.0, blockLength);
        juce::String error;
        // _exit ends the child at once, without the exit handlers and destructors that belong to
        // the parent's test run.
        if (! processor->startRecording (error))
            _exit (1);

        // About ten times real time, so the FIFO always has room.
        for (int b = 0; b < blocks; ++b)
        {
            auto block = inputBlock (blockLength, b * blockLength);
            process (*processor, block);
            // A block lasts about 10.7 ms at 48 kHz and is played every millisecond or so.
            usleep (1000);
        }
        // The recording thread brings the header up to date every half second of samples
        // it writes: all but the last half second is declared once it has caught up.
        const auto caughtUp = [&]
        {
            const auto written = recordingsFolder().findChildFiles (juce::File::findFiles, false);
            // 188 blocks are 96256 samples, so the header must declare more than 72256 before the
            // child counts as caught up.
            return written.size() == 1 && readWav (written[0]).audio.getNumSamples() > blocks * blockLength - 24000;
        };
        // Gives up after about 20 seconds and signals anyway. The parent's own check on the length
        // then decides the test.
        for (int waited = 0; waited < 20000 && ! caughtUp(); waited += 10)
            usleep (10 * 1000);
        if (write (ready[1], "r", 1) != 1)
            _exit (1);
        pause();
        _exit (0);
    }

    // With the parent's copy of the write end closed, a child that exits early closes the pipe.
    // poll then wakes at once and read returns 0, so recorded becomes false without the full wait.
    close (ready[1]);
    pollfd fd { ready[0], POLLIN, 0 };
    char signal = 0;
    // The 30 seconds are longer than the child's 20 seconds of polling, so a slow child can still
    // report.
    const bool recorded = poll (&fd, 1, 30000) == 1 && read (ready[0], &signal, 1) == 1;
    // SIGKILL cannot be caught, so nothing in the child can finish the file. Killing, reaping and
    // closing come before the ASSERT so that a failure leaves no child process behind.
    kill (child, SIGKILL);
    waitpid (child, nullptr, 0);
    close (ready[0]);
    ASSERT_TRUE (recorded);

    const auto files = recordingsFolder().findChildFiles (juce::File::findFiles, false);
    ASSERT_EQ (files.size(), 1);
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    juce::String error;
    ASSERT_TRUE (processor->loadAudioFile (files[0], error)) << error;

    // The header is brought up to date every half second.
    const auto& take = processor->loadedAudio;
    // Allows a whole second of loss, at least 48256 of the 96256 samples, which is looser than the
    // half second the child waited for.
    ASSERT_GE (take.getNumSamples(), blocks * blockLength - 48000);
    ASSERT_LE (take.getNumSamples(), blocks * blockLength);
    const auto expected = inputBlock (take.getNumSamples());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < take.getNumSamples(); ++i)
            ASSERT_NEAR (take.getSample (c, i), expected.getSample (c, i), pcm24Step) << c << " " << i;
}
#endif

// Only a changed rate ends the recording; a new block size alone does not. A rate change clears
// activeWriter before prepareToPlay returns, on whichever thread it runs, while closing the file
// may have to wait for the message thread.
TEST_F (RecordingTest, ADeviceRateChangeEndsTheRecordingWithACompleteFileAtItsOwnRate)
{
    struct Case
    {
        const char* what;
        double newRate;
        bool fromAnotherThread;
        bool ends;
    };

    for (const auto& c : { Case { "same rate, other block size", 48000.0, false, false },
                           Case { "new rate on the message thread", 44100.0, false, true },
                           Case { "new rate on another thread", 96000.0, true, true } })
    {
        SCOPED_TRACE (c.what);
        // The cases share one home, and the code below expects exactly one file in the folder.
        recordingsFolder().deleteRecursively();
        auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        processor->prepareToPlay (48000.0, 512);
        juce::String error;
        ASSERT_TRUE (processor->startRecording (error));
        feed (*processor, 4, 512);

        if (c.fromAnotherThread)
            std::thread ([&] { processor->prepareToPlay (c.newRate, 256); }).join();
        else
            processor->prepareToPlay (c.newRate, 256);

        // What the editor looks at on its next tick.
        EXPECT_EQ (processor->activeWriter.load() == nullptr, c.ends);

        // Continues the ramp after the first 2048 samples. A recording still running grows to
        // 2304, an ended one stays at 2048 because the block finds no writer.
        auto later = inputBlock (256, 4 * 512);
        process (*processor, later);
        EXPECT_EQ (processor->recordedSamples.load(), c.ends ? 4 * 512 : 4 * 512 + 256);

        if (! c.ends)
        {
            EXPECT_EQ (readWav (processor->stopRecording()).audio.getNumSamples(), 4 * 512 + 256);
            EXPECT_EQ (processor->recordingProblem(), "");
            continue;
        }

        const auto files = recordingsFolder().findChildFiles (juce::File::findFiles, false);
        ASSERT_EQ (files.size(), 1);
        // Off the message thread the file is closed by the next message.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return readWav (files[0]).audio.getNumSamples() == 4 * 512; }));
        const auto wav = readWav (files[0]);
        // The finished file keeps the rate it was started with, not the device's new one.
        EXPECT_EQ (wav.sampleRate, 48000.0);
        const auto expected = inputBlock (4 * 512);
        for (int i = 0; i < 4 * 512; ++i)
            ASSERT_NEAR (wav.audio.getSample (1, i), expected.getSample (1, i), pcm24Step) << i;

        // The stop hands the ended recording over once, and says why it ended.
        EXPECT_TRUE (processor->hasUnfinishedRecording());
        // An ended recording waits until stopRecording collects it. That call returns the file and
        // leaves the reason in recordingProblem; the next call gives an empty File.
        EXPECT_EQ (processor->stopRecording(), files[0]);
        EXPECT_EQ (processor->recordingProblem(),
                   juce::String::fromUTF8 (u8"A gravação parou: a placa de som mudou de taxa de amostragem."));
        EXPECT_EQ (processor->stopRecording(), juce::File());
        EXPECT_FALSE (processor->hasUnfinishedRecording());
    }
}

// Linux only: the full disk is a tiny tmpfs.
#if JUCE_LINUX
TEST_F (RecordingTest, ARecordingThatFillsTheDiskKeepsWhatReachedItAndSaysSo)
{
    // 64 KiB hold about a fifth of a second of 24-bit stereo at 48 kHz; one second is recorded.
    const SmallDisk disk (recordingsFolder(), "64k");
    // Where the small disk cannot be mounted the test is skipped and not failed.
    if (! disk.mounted())
        GTEST_SKIP() << SmallDisk::skipReason;

    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    processor->prepareToPlay (48000.0, 512);
    juce::String error;
    ASSERT_TRUE (processor->startRecording (error)) << error;
    EXPECT_EQ (processor->recordingProblem(), "");

    const int blocks = 94;
    for (int b = 0; b < blocks; ++b)
    {
        auto block = inputBlock (512, b * 512);
        process (*processor, block);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));    // the FIFO never overflows
    }

    // The recording ends as soon as the disk refuses it, its file closed by the next message.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor->activeWriter.load() == nullptr; }));
    // Blocks played after the recording has ended are no longer counted, so the count stays below
    // the 48128 samples played.
    EXPECT_LT (processor->recordedSamples.load(), blocks * 512);
    const auto file = processor->stopRecording();

    EXPECT_EQ (processor->recordingProblem(),
               juce::String::fromUTF8 (u8"A gravação parou: não foi possível gravar em ") + recordingsFolder().getFullPathName());

    ASSERT_TRUE (processor->loadAudioFile (file, error)) << error;
    const auto& take = processor->loadedAudio;
    // More than 4096 samples must survive, which rules out a file whose header was never brought
    // up to date after the disk filled.
    EXPECT_GT (take.getNumSamples(), 4096);
    EXPECT_LT (take.getNumSamples(), blocks * 512);
    const auto expected = inputBlock (take.getNumSamples());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < take.getNumSamples(); ++i)
            ASSERT_NEAR (take.getSample (c, i), expected.getSample (c, i), pcm24Step) << c << " " << i;

    // The next recording that reaches the disk whole has nothing to report.
    file.deleteFile();
    // Deleting the first file makes room again. The 1024 frames recorded now need about 6 KiB, and
    // the earlier problem text must be gone.
    ASSERT_TRUE (processor->startRecording (error)) << error;
    feed (*processor, 2, 512);
    processor->stopRecording();
    EXPECT_EQ (processor->recordingProblem(), "");
}

TEST_F (RecordingTest, ADiskTooFullForTheHeaderRefusesTheStartAndLeavesNoFile)
{
    const SmallDisk disk (recordingsFolder(), "64k");
    if (! disk.mounted())
        GTEST_SKIP() << SmallDisk::skipReason;

    // Fills the disk to its last byte.
    {
        // The inner scope closes the stream, and so flushes what it still buffers, before the free
        // space is checked and the recording is tried.
        juce::FileOutputStream filler (recordingsFolder().getChildFile ("filler"));
        const juce::MemoryBlock page (4096, true);
        while (filler.write (page.getData(), page.getSize()))
        {
        }
    }
    ASSERT_EQ (recordingsFolder().getBytesFreeOnVolume(), 0);

    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    processor->prepareToPlay (48000.0, 512);
    processor->previewing = true;
    juce::String error;
    // A start that fails at the header must undo itself: no writer, nothing for stopRecording to
    // collect, the preview still on, and no file left beside the filler.
    EXPECT_FALSE (processor->startRecording (error));
    EXPECT_EQ (error, juce::String::fromUTF8 (u8"Não foi possível gravar em ") + recordingsFolder().getFullPathName());
    EXPECT_EQ (processor->activeWriter.load(), nullptr);
    EXPECT_FALSE (processor->hasUnfinishedRecording());
    EXPECT_TRUE (processor->previewing.load());
    EXPECT_EQ (fileNamesIn (recordingsFolder()), juce::StringArray ("filler"));
}
#endif
