/*
 * Checks that a recording switches the standalone program's input mute off and back on, and that
 * the output stays silent until the mute acts again. The mute lives in two places: the option, a
 * juce::Value that a start or stop changes at once, and the holder's muteInput flag, which follows
 * only when its change message is delivered. Tests hold messages back to stay in the gap between
 * the two, or pump them to close it.
 */
#include <gtest/gtest.h>

#include "processor/HarmoraProcessor.h"
#include "tests/support/MessagePump.h"
#include "tests/support/StandaloneProgram.h"
#include "tests/support/WrittenFiles.h"

#include <cmath>
#include <functional>

namespace
{
// Plays the framework's part in one block: a tone at the input, which the holder replaces
// with silence while its input mute is in force, through the processor; the output's peak.
float playTone (StandaloneProgram& program, int length = 512)
{
    juce::AudioBuffer<float> block (2, length);
    // Reads the flag that the holder has applied, not the option, which may already differ from
    // it.
    const bool muted = program.holder().muteInput.load();
    // At 0.06 radians per sample a cycle takes about 105 samples, so a block of 512 holds nearly
    // five and reaches the full 0.5.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            block.setSample (c, i, muted ? 0.0f : 0.5f * std::sin (0.06f * (float) i));

    juce::MidiBuffer midi;
    // The processor works in place: the block holds the input before this call and the output
    // after it.
    program.processor().processBlock (block, midi);
    return std::max (block.getMagnitude (0, 0, length), block.getMagnitude (1, 0, length));
}

class StandaloneMuteInputTest : public testing::Test
{
protected:
    TemporaryHome home;
};
}

TEST_F (StandaloneMuteInputTest, IsTheHoldersOptionOnlyInTheStandaloneProgram)
{
    // No standalone program exists yet, so there is no option to find.
    EXPECT_EQ (getStandaloneMuteInput(), nullptr);

    StandaloneProgram program;
    EXPECT_EQ (program.processor().wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    // Compares addresses: it has to be the holder's own Value, as changes to another one would not
    // reach the holder.
    EXPECT_EQ (getStandaloneMuteInput(), &program.muteInput());

    // A process that is not the standalone application, as a host loading the plug-in.
    juce::JUCEApplicationBase::createInstance = nullptr;
    // The framework recognises a standalone application by createInstance being set. The program
    // object still exists here, yet its option must no longer be offered.
    EXPECT_EQ (getStandaloneMuteInput(), nullptr);
}

TEST_F (StandaloneMuteInputTest, ARecordingSwitchesTheMuteOffAndTheStopSwitchesItBackOn)
{
    StandaloneProgram program;

    // Both rounds use the same processor, so a value remembered in the first must not leak into
    // the second.
    for (bool mutedAtStart : { true, false })
    {
        SCOPED_TRACE (mutedAtStart ? "muted at the start" : "not muted at the start");
        program.muteInput() = mutedAtStart;

        juce::String error;
        ASSERT_TRUE (program.processor().startRecording (error)) << error;
        EXPECT_FALSE ((bool) program.muteInput().getValue());

        EXPECT_NE (program.processor().stopRecording(), juce::File());
        // The stop restores the value from before the start instead of just switching the mute on.
        EXPECT_EQ ((bool) program.muteInput().getValue(), mutedAtStart);

        // A stop without a recording leaves the option alone.
        program.muteInput() = ! mutedAtStart;
        // The option now holds the opposite of what the recording had remembered. Muted at the
        // start, for instance, it is now off, and a stop that restored the old value again would
        // wrongly turn it on.
        EXPECT_EQ (program.processor().stopRecording(), juce::File());
        EXPECT_EQ ((bool) program.muteInput().getValue(), ! mutedAtStart);
    }
}

TEST_F (StandaloneMuteInputTest, ARefusedStartLeavesTheMuteOn)
{
    StandaloneProgram program;
    program.muteInput() = true;
    // A plain file in the place of the documents folder keeps the recording's folder from being
    // created, so the start has to fail.
    ASSERT_TRUE (home.documents().replaceWithText ("not a folder"));

    juce::String error;
    EXPECT_FALSE (program.processor().startRecording (error));
    EXPECT_TRUE ((bool) program.muteInput().getValue());
}

TEST_F (StandaloneMuteInputTest, QuittingDuringARecordingSavesTheMuteSwitchedOnAndTheFileComplete)
{
    // Declared before the program, so it outlives the program, which writes into it on closing.
    juce::PropertySet settings;
    StandaloneProgram program (&settings);
    program.muteInput() = true;

    juce::String error;
    ASSERT_TRUE (program.processor().startRecording (error)) << error;
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    // A single impulse in a silent block: finding it at sample 100 shows that the audio arrived
    // unshifted.
    block.setSample (0, 100, 0.5f);
    juce::MidiBuffer midi;
    program.processor().processBlock (block, midi);

    // Shares the option's underlying value, which keeps it readable after the program and its
    // holder are gone.
    juce::Value option;
    option.referTo (program.muteInput());
    program.close();    // the holder deletes the processor, then saves its settings

    EXPECT_TRUE ((bool) option.getValue());
    // The fallback is false, so only a value that was really saved as true passes.
    EXPECT_TRUE (settings.getBoolValue ("shouldMuteInput", false));

    const auto recordings = home.documents().getChildFile ("Harmora").getChildFile (juce::String::fromUTF8 (u8"Gravações"))
                                .findChildFiles (juce::File::findFiles, false);
    ASSERT_EQ (recordings.size(), 1);
    const auto wav = readWav (recordings[0]);
    // The whole block is in the file although stopRecording was never called; destroying the
    // processor has to complete the file.
    ASSERT_EQ (wav.audio.getNumSamples(), 512);
    EXPECT_NEAR (wav.audio.getSample (0, 100), 0.5f, pcm24Step);
}

TEST_F (StandaloneMuteInputTest, ADeviceRateChangeEndsTheRecordingAndSwitchesTheMuteBackOn)
{
    StandaloneProgram program;
    program.muteInput() = true;

    juce::String error;
    ASSERT_TRUE (program.processor().startRecording (error)) << error;
    // Preparing for another rate ends the recording by itself, without a call to stopRecording.
    program.processor().prepareToPlay (44100.0, 512);

    EXPECT_EQ (program.processor().activeWriter.load(), nullptr);
    EXPECT_TRUE ((bool) program.muteInput().getValue());
}

TEST_F (StandaloneMuteInputTest, TheOutputStaysSilentAfterARecordingUntilTheMuteIsBackInForce)
{
    StandaloneProgram program;
    auto& processor = program.processor();
    // The two ways in which a recording ends; both must pass through the same silent gap.
    const struct { const char* what; std::function<void()> end; } ends[] = {
        { "stopped", [&] { processor.stopRecording(); } },
        { "ended by a device rate change", [&] { processor.prepareToPlay (44100.0, 512); } },
    };

    for (const auto& end : ends)
    {
        SCOPED_TRACE (end.what);
        // Longer than the dry line, so that nothing it took in can come out later.
        const int blocks = processor.getLatencySamples() / 512 + 2;
        program.muteInput() = true;
        ASSERT_TRUE (pumpMessagesUntil ([&] { return program.holder().muteInput.load(); }));

        juce::String error;
        ASSERT_TRUE (processor.startRecording (error)) << error;
        // From here the tone really reaches the processor, so silence while recording is the
        // processor's own doing.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! program.holder().muteInput.load(); }));
        for (int b = 0; b < blocks; ++b)
            ASSERT_EQ (playTone (program), 0.0f) << b;

        // The option is on again, but the holder applies it only with its change message.
        end.end();
        ASSERT_TRUE ((bool) program.muteInput().getValue());
        // Option on, flag still off: playTone keeps feeding the tone, and without the processor
        // holding its output back it would be heard.
        ASSERT_FALSE (program.holder().muteInput.load());
        for (int b = 0; b < blocks; ++b)
            ASSERT_EQ (playTone (program), 0.0f) << b;

        deliverPendingMessages();
        ASSERT_TRUE (program.holder().muteInput.load());
        // The input is silent by now; these blocks show that no tone taken in earlier comes out
        // late.
        for (int b = 0; b < blocks; ++b)
            ASSERT_EQ (playTone (program), 0.0f) << b;

        // A mute that the user switches off lets the input through again.
        program.muteInput() = false;
        deliverPendingMessages();
        // The loudest of several blocks counts, because the latency can leave the first ones
        // silent.
        float heard = 0.0f;
        for (int b = 0; b < blocks; ++b)
            heard = std::max (heard, playTone (program));
        EXPECT_GT (heard, 0.1f);
    }
}
