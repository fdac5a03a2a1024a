#include <gtest/gtest.h>

#include "tests/alloc/CountingAllocator.h"

#include "processor/HarmoraProcessor.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/ProcessorDriving.h"
#include "tests/support/WrittenFiles.h"

#include <cstdlib>

namespace
{
// A sung-like line: a tone gliding between notes with vibrato, so the tracked note moves.
juce::AudioBuffer<float> sungLine (int length, double rate)
{
    juce::AudioBuffer<float> buffer (2, length);
    double phase = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        const double note = 57.0 + 5.0 * std::floor (std::fmod (t * 2.0, 3.0)) + 0.3 * std::sin (t * 35.0);
        phase += juce::MathConstants<double>::twoPi * 440.0 * std::pow (2.0, (note - 69.0) / 12.0) / rate;
        const float value = 0.4f * (float) std::sin (phase);
        buffer.setSample (0, i, value);
        buffer.setSample (1, i, value * 0.8f);
    }
    return buffer;
}

// Every bypassEvery-th block is bypassed (none for 0), so the voices are reset after it.
long allocationsWhileProcessing (HarmoraProcessor& processor, int blocks, int bypassEvery = 0)
{
    const auto line = sungLine (48000, 48000.0);
    juce::AudioBuffer<float> block (2, 1024);
    juce::MidiBuffer midi;
    const int sizes[] = { 1, 36, 64, 100, 256, 1024 };

    long counted = 0;
    for (int b = 0, offset = 0; b < blocks; ++b)
    {
        const int n = sizes[b % 6];
        if (offset + n > line.getNumSamples())
            offset = 0;
        block.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, line, c, offset, n);
        offset += n;

        testalloc::CountAllocations allocations;
        if (bypassEvery > 0 && b % bypassEvery == 0)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);
        counted += allocations.count();
    }
    return counted;
}

void prepareWithEverythingOn (HarmoraProcessor& processor)
{
    switchAllVoicesOn (processor);
    setParameter (processor, "humanize", 1.0f);
    setParameter (processor, "width", 1.0f);
    setParameter (processor, "mix", 0.5f);
    processor.prepareToPlay (48000.0, 1024);
}
}

TEST (RealTimeSafety, CountingSeesAnAllocation)
{
    // Kept in a volatile so the compiler cannot drop the allocations it pairs with their frees.
    static void* volatile kept[2];
    long counted = 0;
    {
        testalloc::CountAllocations allocations;
        kept[0] = new int (3);
        kept[1] = std::malloc (16);
        counted = allocations.count();
    }
    delete static_cast<int*> (kept[0]);
    std::free (kept[1]);
    EXPECT_EQ (counted, 2);
}

TEST (RealTimeSafety, LiveProcessingAllocatesNothing)
{
    HarmoraProcessor processor;
    prepareWithEverythingOn (processor);
    EXPECT_EQ (allocationsWhileProcessing (processor, 3000), 0);
    EXPECT_NE (processor.detectedNote.load(), -1) << "the line was tracked";
}

TEST (RealTimeSafety, BypassAndTheReturnFromItAllocateNothing)
{
    HarmoraProcessor processor;
    prepareWithEverythingOn (processor);
    EXPECT_EQ (allocationsWhileProcessing (processor, 3000, 5), 0);
}

TEST (RealTimeSafety, PreviewAllocatesNothing)
{
    ScratchFolder scratch;
    HarmoraProcessor processor;
    prepareWithEverythingOn (processor);
    ASSERT_TRUE (loadTake (processor, writeWavTake (scratch, "take.wav", 96000, 44100.0)));
    previewSelection (processor, 0.1f, 0.3f);

    EXPECT_EQ (allocationsWhileProcessing (processor, 3000), 0);
    EXPECT_TRUE (processor.previewing.load());
}

TEST (RealTimeSafety, RecordingAllocatesNothing)
{
    for (const auto type : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Standalone })
    {
        SCOPED_TRACE (juce::AudioProcessor::getWrapperTypeDescription (type));
        TemporaryHome home;
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        HarmoraProcessor processor;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        prepareWithEverythingOn (processor);

        juce::String error;
        ASSERT_TRUE (processor.startRecording (error)) << error;
        EXPECT_EQ (allocationsWhileProcessing (processor, 3000), 0);
        EXPECT_GT (processor.recordedSamples.load(), 0);
        EXPECT_TRUE (readWav (processor.stopRecording()).opened);
    }
}

TEST (LoadingWithoutMemory, KeepsThePreviousTake)
{
    ScratchFolder scratch;
    const auto previous = writeWavTake (scratch, "previous.wav", 4800, 48000.0);
    const auto large = writeWavTake (scratch, "large.wav", 96000, 48000.0);

    // 0: the take itself cannot be had; 1: the take can, its playback copy cannot.
    for (const int allowed : { 0, 1 })
    {
        SCOPED_TRACE (allowed);
        HarmoraProcessor processor;
        processor.prepareToPlay (44100.0, 512);
        ASSERT_TRUE (loadTake (processor, previous));
        previewSelection (processor, 0.2f, 0.6f);

        juce::String error;
        bool loaded = false;
        {
            testalloc::FailLargeAllocations failing (300000, allowed);
            loaded = processor.loadAudioFile (large, error);
        }

        EXPECT_FALSE (loaded);
        EXPECT_EQ (error, juce::String (juce::CharPointer_UTF8 ("Mem\xc3\xb3ria insuficiente para carregar o \xc3\xa1udio.")));
        EXPECT_EQ (processor.loadedFilePath, previous);
        EXPECT_EQ (processor.loadedAudio.getNumSamples(), 4800);
        EXPECT_EQ (processor.playbackAudio.getNumSamples(), 4410);
        EXPECT_TRUE (processor.previewing.load());
        EXPECT_FLOAT_EQ (processor.selectionEnd.load(), 0.6f);
    }
}
