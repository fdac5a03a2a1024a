#include <gtest/gtest.h>

#include "processor/HarmoraProcessor.h"
#include "processor/StemRenderer.h"
#include "tests/SungTone.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/ProcessorDriving.h"
#include "tests/support/VoiceSettings.h"
#include "tests/support/WrittenFiles.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int length = 3 * 48000;

// Past the last bad sample by more than the latency, a frame and the longest humanize delay.
constexpr int recoveredFrom = 80000;

struct BadRun
{
    int channel;  // 2: both
    int position;
    int count;
    float value;
};

// A NaN, infinities of both signs, single and in a run, at the start, inside a chunk and
// on a frame boundary, and finite values that are no audio: near the float limit they
// overflow a frame's spectrum.
const BadRun badRuns[] {
    { 0, 0, 1, std::numeric_limits<float>::quiet_NaN() },
    { 0, 1000, 1, std::numeric_limits<float>::quiet_NaN() },
    { 0, 20000, 10, 3.0e38f },
    { 1, 30000, 1, -1.0e9f },
    { 2, 40000, 1, std::numeric_limits<float>::infinity() },
    { 1, 57600, 64, -std::numeric_limits<float>::infinity() },
    { 2, 60100, 3, std::numeric_limits<float>::quiet_NaN() },
};

enum class Bad
{
    none,
    present,
    silenced  // what should be made of them: silence in their place
};

juce::AudioBuffer<float> sungTake (Bad bad)
{
    const auto tone = SungTone {}.render (rate, (double) length / rate);
    juce::AudioBuffer<float> buffer (2, length);
    for (int c = 0; c < 2; ++c)
        buffer.copyFrom (c, 0, tone.data(), length, c == 0 ? 1.0f : 0.7f);

    if (bad != Bad::none)
        for (const auto& samples : badRuns)
            for (int c = 0; c < 2; ++c)
                if (samples.channel == 2 || samples.channel == c)
                    for (int i = samples.position; i < samples.position + samples.count; ++i)
                        buffer.setSample (c, i, bad == Bad::present ? samples.value : 0.0f);
    return buffer;
}

// Finite and no louder than five voices and the dry signal of the 0.3 take can make.
void expectSaneLevels (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float x = buffer.getSample (c, i);
            ASSERT_TRUE (std::isfinite (x) && std::abs (x) < 4.0f) << x << " at channel " << c << ", sample " << i;
        }
}

// Recovered: every 0.1 s of the output after the bad samples' reach is as loud as
// without them, to within 1 dB; a stuck or muted voice would fall far short of that.
void expectRecovered (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& clean)
{
    ASSERT_EQ (output.getNumSamples(), clean.getNumSamples());
    constexpr int window = 4800;
    for (int c = 0; c < 2; ++c)
        for (int start = recoveredFrom; start + window <= output.getNumSamples(); start += window)
        {
            const float level = output.getRMSLevel (c, start, window);
            const float expected = clean.getRMSLevel (c, start, window);
            ASSERT_GT (expected, 0.01f);
            EXPECT_NEAR (juce::Decibels::gainToDecibels (level), juce::Decibels::gainToDecibels (expected), 1.0)
                << "channel " << c << ", window at " << start;
        }
}

struct Harmoniser
{
    Harmoniser()
    {
        switchAllVoicesOn (processor);
        setParameter (processor, "humanize", 0.5f);
        setParameter (processor, "mix", 0.5f);
        processor.prepareToPlay (rate, 256);
    }

    TemporaryHome home;
    HarmoraProcessor processor;
};

juce::AudioBuffer<float> runLive (const juce::AudioBuffer<float>& input)
{
    Harmoniser harmoniser;
    return runInBlocks (harmoniser.processor, input, { 64, 100, 256, 17 });
}

juce::AudioBuffer<float> runPreview (const juce::AudioBuffer<float>& take)
{
    Harmoniser harmoniser;
    ScratchFolder scratch;
    juce::WavAudioFormat wav;
    const auto file = scratch.file ("take.wav");
    EXPECT_TRUE (writeAudioFile (wav, file, take, rate, 32));  // float samples keep the NaN
    EXPECT_TRUE (loadTake (harmoniser.processor, file));
    previewSelection (harmoniser.processor, 0.0f, 1.0f);

    juce::AudioBuffer<float> silence (2, length);
    silence.clear();
    return runInBlocks (harmoniser.processor, silence, { 64, 100, 256, 17 });
}

// The stems of a render, each delayed and with its voice alone, summed to one stereo pair.
juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& section, juce::AudioBuffer<float>& original)
{
    TemporaryHome home;
    const auto settings = settingsWithAllVoices (0.5f);

    StemRenderer renderer;
    const auto folder = home.documents().getChildFile ("render");
    renderer.start (section, rate, settings, folder);
    EXPECT_TRUE (renderer.waitForThreadToExit (120000));
    EXPECT_TRUE (renderer.errorMessage.isEmpty()) << renderer.errorMessage;

    original = readWav (folder.getChildFile (originalStemName)).audio;
    return readWav (folder.getChildFile (mixStemName)).audio;
}
}

TEST (BadSamples, LiveOutputStaysFiniteAndRecovers)
{
    const auto output = runLive (sungTake (Bad::present));
    expectSaneLevels (output);
    expectRecovered (output, runLive (sungTake (Bad::none)));
}

TEST (BadSamples, ATakeLoadsWithItsBadSamplesSilent)
{
    ScratchFolder scratch;
    HarmoraProcessor processor;
    juce::WavAudioFormat wav;
    ASSERT_TRUE (writeAudioFile (wav, scratch.file ("take.wav"), sungTake (Bad::present), rate, 32));
    ASSERT_TRUE (loadTake (processor, scratch.file ("take.wav")));

    // Both channels stay as they were: a huge peak does not make the other side look dead.
    const auto expected = sungTake (Bad::silenced);
    const auto& loaded = processor.loadedAudio;
    ASSERT_EQ (loaded.getNumChannels(), 2);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (loaded.getSample (c, i), expected.getSample (c, i)) << "channel " << c << ", sample " << i;
}

TEST (BadSamples, PreviewOfATakeWithBadSamplesStaysFiniteAndRecovers)
{
    const auto output = runPreview (sungTake (Bad::present));
    expectSaneLevels (output);
    expectRecovered (output, runPreview (sungTake (Bad::none)));
}

TEST (BadSamples, RenderCountsBadSamplesAsSilence)
{
    juce::AudioBuffer<float> original, cleanOriginal;
    const auto mix = render (sungTake (Bad::present), original);
    const auto cleanMix = render (sungTake (Bad::none), cleanOriginal);

    expectRecovered (mix, cleanMix);

    // The unprocessed stem keeps every good sample and silences the bad ones.
    const auto expected = sungTake (Bad::silenced);
    ASSERT_EQ (original.getNumSamples(), length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            ASSERT_NEAR (original.getSample (c, i), expected.getSample (c, i), pcm24Step) << "channel " << c << ", sample " << i;
}
