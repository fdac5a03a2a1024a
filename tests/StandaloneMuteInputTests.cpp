#include <gtest/gtest.h>

#include "processor/HarmoraProcessor.h"
#include "tests/support/StandaloneProgram.h"
#include "tests/support/WrittenFiles.h"

namespace
{
class StandaloneMuteInputTest : public testing::Test
{
protected:
    TemporaryHome home;
};
}

TEST_F (StandaloneMuteInputTest, IsTheHoldersOptionOnlyInTheStandaloneProgram)
{
    EXPECT_EQ (getStandaloneMuteInput(), nullptr);

    StandaloneProgram program;
    EXPECT_EQ (program.processor().wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_EQ (getStandaloneMuteInput(), &program.muteInput());

    // A process that is not the standalone application, as a host loading the plug-in.
    juce::JUCEApplicationBase::createInstance = nullptr;
    EXPECT_EQ (getStandaloneMuteInput(), nullptr);
}

TEST_F (StandaloneMuteInputTest, ARecordingSwitchesTheMuteOffAndTheStopSwitchesItBackOn)
{
    StandaloneProgram program;

    for (bool mutedAtStart : { true, false })
    {
        SCOPED_TRACE (mutedAtStart ? "muted at the start" : "not muted at the start");
        program.muteInput() = mutedAtStart;

        juce::String error;
        ASSERT_TRUE (program.processor().startRecording (error)) << error;
        EXPECT_FALSE ((bool) program.muteInput().getValue());

        EXPECT_NE (program.processor().stopRecording(), juce::File());
        EXPECT_EQ ((bool) program.muteInput().getValue(), mutedAtStart);

        // A stop without a recording leaves the option alone.
        program.muteInput() = ! mutedAtStart;
        EXPECT_EQ (program.processor().stopRecording(), juce::File());
        EXPECT_EQ ((bool) program.muteInput().getValue(), ! mutedAtStart);
    }
}

TEST_F (StandaloneMuteInputTest, ARefusedStartLeavesTheMuteOn)
{
    StandaloneProgram program;
    program.muteInput() = true;
    ASSERT_TRUE (home.documents().replaceWithText ("not a folder"));

    juce::String error;
    EXPECT_FALSE (program.processor().startRecording (error));
    EXPECT_TRUE ((bool) program.muteInput().getValue());
}

TEST_F (StandaloneMuteInputTest, QuittingDuringARecordingSavesTheMuteSwitchedOnAndTheFileComplete)
{
    juce::PropertySet settings;
    StandaloneProgram program (&settings);
    program.muteInput() = true;

    juce::String error;
    ASSERT_TRUE (program.processor().startRecording (error)) << error;
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    block.setSample (0, 100, 0.5f);
    juce::MidiBuffer midi;
    program.processor().processBlock (block, midi);

    juce::Value option;
    option.referTo (program.muteInput());
    program.close();    // the holder deletes the processor, then saves its settings

    EXPECT_TRUE ((bool) option.getValue());
    EXPECT_TRUE (settings.getBoolValue ("shouldMuteInput", false));

    const auto recordings = home.documents().getChildFile ("Harmora").getChildFile (juce::String::fromUTF8 (u8"Gravações"))
                                .findChildFiles (juce::File::findFiles, false);
    ASSERT_EQ (recordings.size(), 1);
    const auto wav = readWav (recordings[0]);
    ASSERT_EQ (wav.audio.getNumSamples(), 512);
    EXPECT_NEAR (wav.audio.getSample (0, 100), 0.5f, pcm24Step);
}

TEST_F (StandaloneMuteInputTest, ADeviceRateChangeEndsTheRecordingAndSwitchesTheMuteBackOn)
{
    StandaloneProgram program;
    program.muteInput() = true;

    juce::String error;
    ASSERT_TRUE (program.processor().startRecording (error)) << error;
    program.processor().prepareToPlay (44100.0, 512);

    EXPECT_EQ (program.processor().activeWriter.load(), nullptr);
    EXPECT_TRUE ((bool) program.muteInput().getValue());
}
