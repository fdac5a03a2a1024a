#include <gtest/gtest.h>

#include "processor/HarmoraProcessor.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/ProcessorDriving.h"
#include "tests/support/WrittenFiles.h"

#include <functional>

namespace
{
constexpr double rate = 48000.0;
using WrapperType = juce::AudioProcessor::WrapperType;

juce::AudioBuffer<float> silence (int length)
{
    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();
    return buffer;
}

juce::AudioBuffer<float> part (const juce::AudioBuffer<float>& buffer, int start, int length)
{
    juce::AudioBuffer<float> section (buffer.getNumChannels(), length);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        section.copyFrom (c, 0, buffer, c, start, length);
    return section;
}

std::unique_ptr<HarmoraProcessor> makeProcessor (WrapperType type, float mix)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto processor = std::make_unique<HarmoraProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    switchAllVoicesOn (*processor);
    setParameter (*processor, "mix", mix);
    processor->prepareToPlay (rate, 512);
    return processor;
}

// The two ways the voices stop being fed while audio goes on: the host's bypass, and the
// standalone program's mute while it records the microphone.
struct Interruption
{
    const char* what;
    WrapperType type;
    bool bypassed;
    bool silentOutput;
    std::function<void (HarmoraProcessor&)> begin, end;
};

const Interruption interruptions[] = {
    { "host bypass", juce::AudioProcessor::wrapperType_VST3, true, false, [] (HarmoraProcessor&) {},
      [] (HarmoraProcessor&) {} },
    { "standalone recording", juce::AudioProcessor::wrapperType_Standalone, false, true,
      [] (HarmoraProcessor& p)
      {
          juce::String error;
          ASSERT_TRUE (p.startRecording (error)) << error;
      },
      [] (HarmoraProcessor& p) { EXPECT_NE (p.stopRecording(), juce::File()); } },
};

// Output of input run through the processor, interrupted between the two sample positions.
juce::AudioBuffer<float> runInterrupted (HarmoraProcessor& processor, const Interruption& interruption,
                                         const juce::AudioBuffer<float>& input, int from, int to)
{
    juce::AudioBuffer<float> out (2, input.getNumSamples());
    const auto copyOut = [&] (const juce::AudioBuffer<float>& section, int at)
    {
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, at, section, c, 0, section.getNumSamples());
    };

    copyOut (runInBlocks (processor, part (input, 0, from), { 512 }), 0);
    interruption.begin (processor);
    copyOut (runInBlocks (processor, part (input, from, to - from), { 512 }, interruption.bypassed), from);
    interruption.end (processor);
    copyOut (runInBlocks (processor, part (input, to, input.getNumSamples() - to), { 512 }), to);
    return out;
}
}

TEST (Bypass, OutputsTheInputDelayedByTheLatency)
{
    for (const bool mono : { false, true })
    {
        SCOPED_TRACE (mono ? "mono input" : "stereo input");
        auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3, 0.5f);
        if (mono)
            useMonoInput (*processor);
        const int latency = processor->getLatencySamples();
        ASSERT_GT (latency, 0);

        const auto input = noiseBuffer (2, latency + 3000, 21);
        const auto out = runInBlocks (*processor, input, { 512, 100 }, true);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
            {
                const float expected = i >= latency ? input.getSample (mono ? 0 : c, i - latency) : 0.0f;
                ASSERT_EQ (out.getSample (c, i), expected) << "channel " << c << " sample " << i;
            }
        EXPECT_EQ (processor->detectedNote.load(), -1);
    }
}

// The dry line goes on through the interruption, so what follows it is the input of just
// before, delayed by the latency, and never the audio from before the interruption began.
TEST (Interruption, TheDryLineStaysCurrent)
{
    for (const auto& interruption : interruptions)
    {
        SCOPED_TRACE (interruption.what);
        TemporaryHome home;
        auto processor = makeProcessor (interruption.type, 0.0f);
        const int latency = processor->getLatencySamples();
        const int from = 24000, to = from + latency + 4000;
        const auto input = noiseBuffer (2, to + 2 * latency, 22);

        const auto out = runInterrupted (*processor, interruption, input, from, to);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
            {
                const bool muted = interruption.silentOutput && i >= from && i < to;
                const float expected = muted || i < latency ? 0.0f : input.getSample (c, i - latency);
                ASSERT_EQ (out.getSample (c, i), expected) << "channel " << c << " sample " << i;
            }
    }
}

// A sung line, then silence through the interruption and after it: once the interruption
// ends nothing of the line may come back from the voices, and a new line is harmonised.
TEST (Interruption, NoStaleVoiceIsHeardAfterIt)
{
    for (const auto& interruption : interruptions)
    {
        SCOPED_TRACE (interruption.what);
        TemporaryHome home;
        // Dry off: the dry line has its own test, here only the voices are heard.
        auto processor = makeProcessor (interruption.type, 1.0f);
        const int latency = processor->getLatencySamples();
        const int from = 48000, to = from + latency + 4800;

        auto input = silence (to + 24000);
        const auto line = sineBuffer (2, from, rate);
        for (int c = 0; c < 2; ++c)
            input.copyFrom (c, 0, line, c, 0, from);

        const auto out = runInterrupted (*processor, interruption, input, from, to);
        ASSERT_GT (out.getMagnitude (0, from - 4800, 4800), 0.1f) << "the line was harmonised";
        EXPECT_EQ (out.getMagnitude (0, to, input.getNumSamples() - to), 0.0f);
        EXPECT_EQ (out.getMagnitude (1, to, input.getNumSamples() - to), 0.0f);

        const auto again = runInBlocks (*processor, line, { 512 });
        EXPECT_GT (again.getMagnitude (0, latency + 4800, line.getNumSamples() - latency - 4800), 0.05f);
    }
}
