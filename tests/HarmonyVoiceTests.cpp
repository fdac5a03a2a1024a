#include "engine/HarmonyEngine.h"
#include "engine/HarmonyVoice.h"
#include "tests/SungTone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int chunk = 64;

VoiceParams onParams (float semitones = 4.0f, float volume = 0.8f, float pan = 0.0f)
{
    VoiceParams p;
    p.enabled = true;
    p.semitones = semitones;
    p.formantFactor = 1.0f;
    p.humanize = 0.0f;
    p.volume = volume;
    p.pan = pan;
    return p;
}

VoiceParams offParams (VoiceParams p)
{
    p.enabled = false;
    return p;
}
}

TEST (HarmonyVoiceSizes, FollowTheSampleRate)
{
    struct Row { double rate; HarmonyVoice::Sizes sizes; };
    const Row rows[] {
        { 44100.0, { 5292, 1323, 3536, 2205, 11025 } },
        { 48000.0, { 5760, 1440, 3848, 2400, 12000 } },
        { 96000.0, { 11520, 2880, 7688, 4800, 24000 } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.rate);
        const auto s = HarmonyVoice::sizesFor (row.rate);
        EXPECT_EQ (s.blockSamples, row.sizes.blockSamples);
        EXPECT_EQ (s.intervalSamples, row.sizes.intervalSamples);
        EXPECT_EQ (s.delayLineSamples, row.sizes.delayLineSamples);
        EXPECT_EQ (s.gainSteps, row.sizes.gainSteps);
        EXPECT_EQ (s.delaySteps, row.sizes.delaySteps);
    }
}

TEST (HarmonyVoiceHumanize, SeedGivesTheSameDrawsAfterEveryPrepare)
{
    for (int i = 0; i < numVoices; ++i)
    {
        const int seed = 1234 + 77 * i;
        SCOPED_TRACE (seed);

        // The documented draw order: sign, detune, delay, vibrato rate, vibrato phase.
        juce::Random reference (seed);
        const float sign = reference.nextBool() ? 1.0f : -1.0f;
        const float detune = (reference.nextFloat() * 5.0f + 3.0f) * sign;
        const float delayMs = reference.nextFloat() * 20.0f + 12.0f;
        const float vibratoRate = reference.nextFloat() * 1.4f + 4.6f;
        const float vibratoPhase = reference.nextFloat() * juce::MathConstants<float>::twoPi;

        HarmonyVoice voice;
        for (int round = 0; round < 2; ++round)
        {
            voice.prepare (rate, seed);
            EXPECT_EQ (voice.getDetuneCents(), detune);
            EXPECT_EQ (voice.getDelayMs(), delayMs);
            EXPECT_EQ (voice.getVibratoRate(), vibratoRate);
            EXPECT_EQ (voice.getVibratoPhase(), vibratoPhase);
            EXPECT_GE (std::abs (detune), 3.0f);
            EXPECT_LT (std::abs (detune), 8.0f);
            EXPECT_GE (delayMs, 12.0f);
            EXPECT_LT (delayMs, 32.0f);

            // Running the voice advances its phase and drift; the next prepare must undo that.
            std::vector<float> in (chunk, 0.1f), l (chunk), r (chunk);
            for (int c = 0; c < 20; ++c)
                voice.process (in.data(), chunk, l.data(), r.data(), onParams());
        }
    }
}

TEST (HarmonyVoiceHumanize, FullHumanizeOutputRepeatsAfterPrepareAndThePhaseWraps)
{
    const auto input = SungTone {}.render (rate, 1.0);
    auto params = onParams();
    params.humanize = 1.0f;

    auto run = [&] (HarmonyVoice& voice)
    {
        voice.prepare (rate, 1311);
        std::vector<float> l (input.size()), r (input.size());
        for (size_t pos = 0; pos + chunk <= input.size(); pos += chunk)
        {
            voice.process (input.data() + pos, chunk, l.data() + pos, r.data() + pos, params);
            EXPECT_GE (voice.getVibratoPhase(), 0.0f);
            EXPECT_LE (voice.getVibratoPhase(), juce::MathConstants<float>::twoPi);
        }
        return l;
    };

    HarmonyVoice voice;
    const auto first = run (voice);
    const auto second = run (voice);
    EXPECT_EQ (first, second);
}

// Runs a voice at humanize 0 beside a shifter driven the way the voice must drive its own,
// so the voice's gain, pan, delay and reset behaviour can be read off exactly.
class VoiceAgainstShifter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        input = SungTone {}.render (rate, 3.0);
        voice.prepare (rate, 1234);
        const auto sizes = HarmonyVoice::sizesFor (rate);
        shifter.configure (1, sizes.blockSamples, sizes.intervalSamples, false);
        shifter.reset();
        gainSteps = sizes.gainSteps;
    }

    // One chunk through the voice and, when `feedShifter`, through the reference shifter.
    void step (const VoiceParams& p, bool feedShifter)
    {
        const float* in = input.data() + pos;
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        voice.process (in, chunk, left.data(), right.data(), p);

        if (feedShifter)
        {
            shifter.setTransposeFactor ((float) std::pow (2.0, p.semitones / 12.0), (float) (8000.0 / rate));
            shifter.setFormantFactor (p.formantFactor, true);
            float* outs[] { reference.data() };
            shifter.process (&in, chunk, outs, chunk);
        }
        pos += chunk;
    }

    void expectChunk (float leftFactor, float rightFactor, std::function<float (int)> gainAt, int firstSample)
    {
        for (int i = 0; i < chunk; ++i)
        {
            const float g = gainAt (firstSample + i);
            ASSERT_NEAR (left[(size_t) i], reference[(size_t) i] * g * leftFactor, 5e-5f) << "sample " << firstSample + i;
            ASSERT_NEAR (right[(size_t) i], reference[(size_t) i] * g * rightFactor, 5e-5f) << "sample " << firstSample + i;
        }
    }

    // A reset shifter's block-long window smears the onset of its input a little ahead of its
    // latency, so silence is checked over the first three quarters of it, 40 dB down.
    int silentSamples() const { return voice.getLatencySamples() * 3 / 4; }
    static constexpr float silenceLevel = 0.003f;

    // Runs the voice on until its fade-in has finished, with the reference following it.
    void settleOn (const VoiceParams& p)
    {
        for (int done = 0; done <= gainSteps; done += chunk)
            step (p, true);
    }

    std::vector<float> input;
    size_t pos = 0;
    HarmonyVoice voice;
    PitchShifter shifter;
    int gainSteps = 0;
    std::vector<float> left = std::vector<float> (chunk), right = std::vector<float> (chunk),
                       reference = std::vector<float> (chunk);
};

TEST_F (VoiceAgainstShifter, HumanizeZeroIsTheExactShiftWithoutDelay)
{
    for (const float semitones : { 7.0f, -12.0f, 3.0f })
    {
        SCOPED_TRACE (semitones);
        SetUp();
        const auto p = onParams (semitones, 0.5f);
        settleOn (p);

        // Vibrato and drift keep advancing underneath; at humanize 0 none of it may be heard.
        for (int c = 0; c < 200; ++c)
        {
            step (p, true);
            expectChunk (0.70710677f, 0.70710677f, [] (int) { return 0.5f; }, 0);
        }
    }
}

TEST_F (VoiceAgainstShifter, PanIsConstantPower)
{
    struct Row { float pan, left, right; };
    const Row rows[] { { -1.0f, 1.0f, 0.0f }, { 0.0f, 0.70710677f, 0.70710677f }, { 1.0f, 0.0f, 1.0f } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.pan);
        SetUp();
        const auto p = onParams (4.0f, 1.0f, row.pan);
        settleOn (p);

        for (int c = 0; c < 50; ++c)
        {
            step (p, true);
            expectChunk (row.left, row.right, [] (int) { return 1.0f; }, 0);
        }
    }
}

TEST_F (VoiceAgainstShifter, SwitchingOnStartsFromAResetShifterAndFadesIn)
{
    const auto on = onParams (4.0f, 0.8f);

    // Some history first, then a full fade-out, so a missing reset would leave stale audio.
    settleOn (on);
    for (int c = 0; c < 60; ++c)
        step (offParams (on), false);
    ASSERT_FALSE (voice.isActive());

    // The voice keeps its frames on the intervals counted from its preparation.
    const int interval = HarmonyVoice::sizesFor (rate).intervalSamples;
    shifter.reset (interval - (int) (pos % (size_t) interval));
    const int latency = voice.getLatencySamples();
    const auto ramp = [&] (int i) { return 0.8f * (float) std::min (i + 1, gainSteps) / (float) gainSteps; };

    float earlyPeak = 0.0f;
    for (int done = 0; done < latency + gainSteps + 10 * chunk; done += chunk)
    {
        step (on, true);
        expectChunk (0.70710677f, 0.70710677f, ramp, done);
        if (done + chunk <= silentSamples())
            for (const float x : left)
                earlyPeak = std::max (earlyPeak, std::abs (x));
    }

    EXPECT_LT (earlyPeak, silenceLevel);
}

TEST_F (VoiceAgainstShifter, SwitchingOnAgainLeavesNoStaleDelayedAudio)
{
    // At full humanize the delay reads samples written before the voice went off, unless cleared.
    auto on = onParams (4.0f, 0.8f);
    on.humanize = 1.0f;
    for (int c = 0; c < 300; ++c)
        step (on, false);
    for (int c = 0; c < 60; ++c)
        step (offParams (on), false);
    ASSERT_FALSE (voice.isActive());

    float peak = 0.0f;
    for (int done = 0; done + chunk <= silentSamples(); done += chunk)
    {
        step (on, false);
        for (const float x : left)
            peak = std::max (peak, std::abs (x));
    }
    EXPECT_LT (peak, silenceLevel);
}

TEST_F (VoiceAgainstShifter, SwitchingOffFadesOutThenStopsTheVoice)
{
    const auto on = onParams (4.0f, 0.8f);
    settleOn (on);

    const auto fade = [&] (int i) { return 0.8f * (1.0f - (float) std::min (i + 1, gainSteps) / (float) gainSteps); };

    int done = 0;
    for (; done + chunk < gainSteps; done += chunk)
    {
        step (offParams (on), true);
        expectChunk (0.70710677f, 0.70710677f, fade, done);
        ASSERT_TRUE (voice.isActive()) << "still fading at sample " << done;
    }

    // The ramp ends inside this chunk, and the voice stops at its end.
    step (offParams (on), true);
    expectChunk (0.70710677f, 0.70710677f, fade, done);
    EXPECT_FALSE (voice.isActive());

    std::fill (left.begin(), left.end(), 0.25f);
    voice.process (input.data() + pos, chunk, left.data(), right.data(), offParams (on));
    EXPECT_TRUE (std::all_of (left.begin(), left.end(), [] (float x) { return x == 0.25f; }));
}

TEST_F (VoiceAgainstShifter, SwitchingOnDuringTheFadeContinuesWithoutReset)
{
    const auto on = onParams (4.0f, 0.8f);
    settleOn (on);

    const int fadeSamples = 16 * chunk;
    for (int c = 0; c < 16; ++c)
        step (offParams (on), true);

    // The reference shifter is not reset: the voice must carry on from where its shifter was.
    const float from = 0.8f * (1.0f - (float) fadeSamples / (float) gainSteps);
    const auto rampBack = [&] (int i) { return from + (0.8f - from) * (float) std::min (i + 1, gainSteps) / (float) gainSteps; };

    for (int done = 0; done < gainSteps + 4 * chunk; done += chunk)
    {
        step (on, true);
        expectChunk (0.70710677f, 0.70710677f, rampBack, done);
    }
}

TEST_F (VoiceAgainstShifter, ADelayOfAFractionOfASampleReadsInsideTheLine)
{
    // A delay far below one sample rounds the wrapped read position up to the line's end.
    auto p = onParams (0.0f, 1.0f);
    p.humanize = 1e-9f;
    settleOn (p);

    // Long enough for the write position to wrap past the line's start a few times.
    for (int c = 0; c < 400; ++c)
    {
        step (p, true);
        expectChunk (0.70710677f, 0.70710677f, [] (int) { return 1.0f; }, 0);
    }
}
