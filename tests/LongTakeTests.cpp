#include <gtest/gtest.h>

#include "processor/HarmoraProcessor.h"
#include "processor/StemRenderer.h"
#include "tests/support/ProcessorDriving.h"
#include "tests/support/VoiceSettings.h"
#include "tests/support/WrittenFiles.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

// A whole 15-minute take, rendered and played live with every voice on: the shifters run
// for hundreds of thousands of frames, long enough for any state that drifts to go wrong.
namespace
{
constexpr double rate = 44100.0;
constexpr double takeSeconds = 900.0;
constexpr int sliceSamples = 10 * 44100;

float takeSample (juce::int64 n) { return (float) (0.3 * std::sin (2.0 * 3.141592653589793 * 220.0 * (double) n / rate)); }

// Peak and per-slice RMS of a stream of samples, and whether every sample was finite.
class LevelLog
{
public:
    void add (float sample)
    {
        finite = finite && std::isfinite (sample);
        peak = std::max (peak, std::abs (sample));
        sum += (double) sample * sample;
        if (++count == sliceSamples)
            closeSlice();
    }

    // Every sample finite, none beyond `loudest`, and every whole slice within 6 dB of the
    // median slice: a voice that blows up, dies away or turns to noise shows in one of them.
    void expectSane (float loudest) const
    {
        EXPECT_TRUE (finite);
        EXPECT_LE (peak, loudest);
        ASSERT_FALSE (slices.empty());
        auto sorted = slices;
        std::sort (sorted.begin(), sorted.end());
        const double median = sorted[sorted.size() / 2];
        EXPECT_GT (median, 0.01);
        for (size_t s = 0; s < slices.size(); ++s)
        {
            EXPECT_LT (slices[s], 2.0 * median) << "slice " << s;
            EXPECT_GT (slices[s], 0.5 * median) << "slice " << s;
        }
    }

private:
    void closeSlice()
    {
        slices.push_back (std::sqrt (sum / count));
        sum = 0.0;
        count = 0;
    }

    bool finite = true;
    float peak = 0.0f;
    double sum = 0.0;
    int count = 0;
    std::vector<double> slices;
};

// Both channels of a written stem, the first and last seconds left out (the voices fade in
// and their tails fade out there).
std::array<LevelLog, 2> levelsOfStem (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    std::array<LevelLog, 2> logs;
    if (reader == nullptr)
    {
        ADD_FAILURE() << "cannot read " << file.getFullPathName();
        return logs;
    }
    EXPECT_EQ (reader->lengthInSamples, (juce::int64) (takeSeconds * rate));

    const int edge = (int) rate;
    juce::AudioBuffer<float> block (2, (int) rate);
    for (juce::int64 at = edge; at + block.getNumSamples() <= reader->lengthInSamples - edge; at += block.getNumSamples())
    {
        reader->read (&block, 0, block.getNumSamples(), at, true, true);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block.getNumSamples(); ++i)
                logs[(size_t) c].add (block.getSample (c, i));
    }
    return logs;
}
}

TEST (LongTake, AFifteenMinuteTakeRendersEveryStemWithAllFiveVoices)
{
    TemporaryHome home;
    const auto folder = home.documents().getChildFile ("Harmora").getChildFile ("seno - 2024-05-01 101500");

    juce::AudioBuffer<float> take (1, (int) (takeSeconds * rate));
    for (int i = 0; i < take.getNumSamples(); ++i)
        take.setSample (0, i, takeSample (i));

    auto settings = settingsWithAllVoices (0.5f);
    for (int v = 0; v < numVoices; ++v)
        settings.gender[v] = VoiceTable[(size_t) v].defaultGender;

    StemRenderer renderer;
    renderer.start (std::move (take), rate, settings, folder);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (20);
    while (! renderer.finished.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    ASSERT_TRUE (renderer.finished.load());
    ASSERT_TRUE (renderer.waitForThreadToExit (10000));
    EXPECT_EQ (renderer.errorMessage, "");
    ASSERT_EQ (renderer.writtenFiles.size(), 7);

    for (const auto& file : renderer.writtenFiles)
    {
        SCOPED_TRACE (file.getFileName());
        for (const auto& log : levelsOfStem (file))
            log.expectSane (file.getFileName() == mixStemName ? 1.0f : 0.9f);
    }
}

TEST (LongTake, AFifteenMinuteTakePlaysLiveWithAllFiveVoices)
{
    HarmoraProcessor processor;
    useMonoInput (processor);
    switchAllVoicesOn (processor);
    setParameter (processor, "mix", 1.0f);
    constexpr int blockSize = 512;
    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    std::array<LevelLog, 2> logs;
    const auto total = (juce::int64) (takeSeconds * rate);
    for (juce::int64 at = 0; at < total; at += blockSize)
    {
        const int n = (int) std::min<juce::int64> (blockSize, total - at);
        block.setSize (2, n, false, false, true);
        for (int i = 0; i < n; ++i)
            block.setSample (0, i, takeSample (at + i));
        block.clear (1, 0, n);
        processor.processBlock (block, midi);
        if (at < (juce::int64) rate)
            continue;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                logs[(size_t) c].add (block.getSample (c, i));
    }

    for (const auto& log : logs)
        log.expectSane (2.0f);
}
