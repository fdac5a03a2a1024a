/*
 * Pushes noise, tones and impulses through the whole processor in blocks of chosen sizes and
 * compares the output, mostly sample for sample, with a known reference. The reference is the
 * input delayed by the reported latency, the loaded take, a second render, or a bare engine run
 * beside the processor. Mix 0 isolates the dry line and mix 1 the voices, so either path can be
 * judged alone. The later tests switch on the preview, where the take replaces the live input, and
 * follow its loop position, its lock and its rebuild on a rate change.
 */
#include <gtest/gtest.h>

#include "processor/HarmoraProcessor.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/ProcessorDriving.h"

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

// out[i] == in[i - delay] for every sample of the channel (zero before the delay).
void expectDelayedCopy (const juce::AudioBuffer<float>& out, int outChannel, const juce::AudioBuffer<float>& in,
                        int inChannel, int delay)
{
    // With a delay of 3, outputs 0 to 2 must be zero and output 3 must equal input 0. The
    // comparison is exact, so even a rounding difference fails. A failed ASSERT leaves this helper
    // only; the calling test goes on.
    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const float expected = i >= delay ? in.getSample (inChannel, i - delay) : 0.0f;
        ASSERT_EQ (out.getSample (outChannel, i), expected) << "sample " << i;
    }
}

// A processor ready to play at the common rate, with its latency at hand for the comparisons. At
// the default mix of 0 just the dry line is heard, which allows exact comparison with the input.
struct PreparedProcessor
{
    PreparedProcessor (float mix = 0.0f)
    {
        setParameter (processor, "mix", mix);
        processor.prepareToPlay (rate, 4096);
        latency = processor.getLatencySamples();
    }

    HarmoraProcessor processor;
    int latency = 0;
};
}

TEST (LiveProcessing, PrepareReportsTheEngineLatencyToTheHost)
{
    // An engine prepared on its own at the same rate gives the expected latency, so no number has
    // to be kept here in step with the engine. A detected note of -1 means that there is none.
    PreparedProcessor prepared;
    HarmonyEngine engine;
    engine.prepare (rate);
    EXPECT_GT (prepared.latency, 0);
    EXPECT_EQ (prepared.latency, engine.getLatencySamples());
    EXPECT_EQ (prepared.processor.detectedNote.load(), -1);
    EXPECT_DOUBLE_EQ (prepared.processor.currentSampleRate, rate);
}

TEST (LiveProcessing, AnImpulseLeavesTheDryPathExactlyAtTheLatency)
{
    PreparedProcessor prepared;
    // The impulse comes out at index latency, which leaves 199 samples after it to check for
    // silence.
    juce::AudioBuffer<float> impulse (2, prepared.latency + 200);
    impulse.clear();
    // Different levels and signs on the two sides would reveal swapped or summed channels.
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, -0.5f);

    const auto out = runInBlocks (prepared.processor, impulse, { 256 });
    EXPECT_EQ (out.getSample (0, prepared.latency), 1.0f);
    EXPECT_EQ (out.getSample (1, prepared.latency), -0.5f);
    // The range ends just before the impulse, at latency - 1; the next one starts just after it
    // and runs to the end of the buffer.
    EXPECT_EQ (out.getMagnitude (0, 0, prepared.latency), 0.0f);
    EXPECT_EQ (out.getMagnitude (0, prepared.latency + 1, 199), 0.0f);
}

TEST (LiveProcessing, EveryBlockSizeKeepsTheDryLineExact)
{
    const auto input = noiseBuffer (2, 9000, 3);
    // The sizes cover a single sample, less than one chunk of 64, exactly one chunk, a chunk with
    // a remainder, and the full prepared size.
    for (const int blockSize : { 1, 36, 64, 100, 4096 })
    {
        SCOPED_TRACE (blockSize);
        PreparedProcessor prepared;
        const auto out = runInBlocks (prepared.processor, input, { blockSize });
        expectDelayedCopy (out, 0, input, 0, prepared.latency);
        expectDelayedCopy (out, 1, input, 1, prepared.latency);
    }
}

TEST (LiveProcessing, ABlockBeforePrepareIsSilent)
{
    for (const bool bypassed : { false, true })
    {
        SCOPED_TRACE (bypassed ? "bypassed" : "processed");
        // prepareToPlay is left out on purpose. The input is noise, so a block passed through
        // untouched would fail as well.
        HarmoraProcessor processor;
        switchAllVoicesOn (processor);
        const auto out = runInBlocks (processor, noiseBuffer (2, 3000, 7), { 1000, 1, 512 }, bypassed);
        EXPECT_EQ (out.getMagnitude (0, 0, out.getNumSamples()), 0.0f);
        EXPECT_EQ (out.getMagnitude (1, 0, out.getNumSamples()), 0.0f);
    }
}

// Hosts change the rate between runs and send blocks larger than they announced.
TEST (LiveProcessing, EveryRateAndBlocksAboveThePreparedSizeKeepTheDryLineExact)
{
    const auto input = noiseBuffer (2, 100000, 11);
    // Every row has at least one block larger than the size it was prepared for, such as 100 and
    // 2049 against 16. The small sizes mixed in shift the block boundaries off the multiples of
    // 64.
    const struct { double rate; int preparedBlock; std::initializer_list<int> blocks; } cases[] = {
        { 8000.0, 16, { 100, 2049 } },
        { 22050.0, 64, { 2048, 1 } },
        { 44100.0, 512, { 4096, 513 } },
        { 96000.0, 32, { 33, 8192 } },
        { 192000.0, 128, { 1000, 7 } },
        { 384000.0, 4096, { 8192, 3 } },
    };

    // One processor goes through all the rates, so each prepare must also clear what the last run
    // left in the delay line: the comparison expects zeros before the delay.
    HarmoraProcessor processor;
    switchAllVoicesOn (processor);
    setParameter (processor, "mix", 0.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        processor.prepareToPlay (c.rate, c.preparedBlock);
        HarmonyEngine engine;
        engine.prepare (c.rate);
        // Checked first, because the comparisons below use this latency as their delay.
        ASSERT_EQ (processor.getLatencySamples(), engine.getLatencySamples());

        // The voices run too: at mix 0 anything but a finite voice sum would show.
        const auto out = runInBlocks (processor, input, c.blocks);
        expectDelayedCopy (out, 0, input, 0, processor.getLatencySamples());
        expectDelayedCopy (out, 1, input, 1, processor.getLatencySamples());
    }
}

// The engine sees chunks of at most 64: a host block of 100 is a chunk of 64 and one of
// 36, a block of 4096 is 64 chunks of 64, whatever the voices do.
TEST (LiveProcessing, LongBlocksAreCutIntoChunksOf64)
{
    const auto input = sineBuffer (2, 16384, rate);
    // Each render gets a fresh processor, so no voice state carries over. At mix 1 the output is
    // the voices alone, the part that could depend on how a block is cut.
    auto render = [&] (std::initializer_list<int> blockSizes)
    {
        PreparedProcessor prepared (1.0f);
        switchAllVoicesOn (prepared.processor);
        return runInBlocks (prepared.processor, input, blockSizes);
    };

    const struct { const char* what; juce::AudioBuffer<float> out; juce::AudioBuffer<float> expected; } cases[] = {
        { "100 as 64 + 36", render ({ 100 }), render ({ 64, 36 }) },
        { "4096 as 64s", render ({ 4096 }), render ({ 64 }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Two silent renders would also be equal, so the reference must be audible first.
        ASSERT_GT (c.expected.getMagnitude (0, 0, c.expected.getNumSamples()), 0.01f);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.out.getNumSamples(); ++i)
                ASSERT_EQ (c.out.getSample (ch, i), c.expected.getSample (ch, i)) << "channel " << ch << " sample " << i;
    }
}

TEST (LiveProcessing, AnEmptyBlockPublishesTheNoteAndMovesAStrayPreviewToItsStart)
{
    ScratchFolder scratch;
    PreparedProcessor prepared;
    auto& processor = prepared.processor;
    // The file has the processor's rate, so the copy keeps its 48000 samples and the fractions
    // below convert directly.
    ASSERT_TRUE (loadTake (processor, writeWavTake (scratch, "take.wav", 48000, rate)));
    // The section runs from 0.5 x 48000 = 24000 to 36000, so the position of 100 set next lies
    // outside it.
    previewSelection (processor, 0.5f, 0.75f);
    processor.previewPosition = 100;
    // A planted note that no detection produced; it has to be overwritten even though the block
    // holds no audio.
    processor.detectedNote = 42;

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    processor.processBlock (empty, midi);
    EXPECT_EQ (processor.detectedNote.load(), -1);
    // The position moves to the start of the section and no further, since zero samples were
    // played.
    EXPECT_EQ (processor.previewPosition.load(), 24000);
}

TEST (LiveProcessing, MonoInputFeedsBothSidesOfTheDryPath)
{
    PreparedProcessor prepared;
    // Only the bus layout becomes mono; the buffers passed in still have two channels.
    useMonoInput (prepared.processor);
    ASSERT_EQ (prepared.processor.getTotalNumInputChannels(), 1);

    // Channel 1 of the buffer holds only what the host left there; it must not be heard.
    auto input = noiseBuffer (2, 6000, 5);
    const auto out = runInBlocks (prepared.processor, input, { 512 });
    expectDelayedCopy (out, 0, input, 0, prepared.latency);
    expectDelayedCopy (out, 1, input, 0, prepared.latency);
}

TEST (LiveProcessing, StereoInputIsAveragedForTheEngine)
{
    const int length = 24000;
    const auto tone = sineBuffer (1, length, rate, 0.5f);

    // The average of the two sides is the tone itself for `same`, (x + x) / 2 = x, and silence for
    // `opposite`, (x - x) / 2 = 0.
    juce::AudioBuffer<float> same (2, length), opposite (2, length);
    for (int i = 0; i < length; ++i)
    {
        same.setSample (0, i, tone.getSample (0, i));
        same.setSample (1, i, tone.getSample (0, i));
        opposite.setSample (0, i, tone.getSample (0, i));
        opposite.setSample (1, i, -tone.getSample (0, i));
    }

    PreparedProcessor heard;
    runInBlocks (heard.processor, same, { 512 });
    // MIDI note 69 is 440 Hz; 220 Hz is an octave lower, 69 - 12 = 57.
    EXPECT_EQ (heard.processor.detectedNote.load(), 57) << "220 Hz is A3";

    PreparedProcessor cancelled;
    const auto out = runInBlocks (cancelled.processor, opposite, { 512 });
    EXPECT_EQ (cancelled.processor.detectedNote.load(), -1) << "L and R cancel in the mono sum";
    // The averaging is for the engine alone: the dry right side still comes out as it went in,
    // with its sign reversed.
    expectDelayedCopy (out, 1, opposite, 1, cancelled.latency);
}

TEST (LiveProcessing, MixLaw)
{
    // The two ends of the mix are rendered first, and the settings between them must be weighted
    // sums of those two. This works because every render starts from a fresh processor with the
    // same input.
    const auto input = sineBuffer (2, 12000, rate);
    auto render = [&] (float mix)
    {
        PreparedProcessor prepared (mix);
        switchAllVoicesOn (prepared.processor);
        return runInBlocks (prepared.processor, input, { 256 });
    };

    const auto dry = render (0.0f);
    const auto wet = render (1.0f); // the summed voices at 0.8
    ASSERT_GT (wet.getMagnitude (0, 0, wet.getNumSamples()), 0.01f);

    // Up to 0.5 the dry signal stays full while the voices rise to 0.8; above that the voices stay
    // and the dry signal falls. The wet render already contains the 0.8, so its weight is wetGain
    // / 0.8: at mix 0.25 that is 0.4 / 0.8 = 0.5.
    const struct { float mix; float dryGain; float wetGain; } cases[] = {
        { 0.25f, 1.0f, 0.4f }, { 0.5f, 1.0f, 0.8f }, { 0.75f, 0.5f, 0.8f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mix);
        const auto out = render (c.mix);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_NEAR (out.getSample (ch, i), c.dryGain * dry.getSample (ch, i) + c.wetGain / 0.8f * wet.getSample (ch, i), 1.0e-5f)
                    << "channel " << ch << " sample " << i;
    }
}

// The mix law's level of the voices, absolutely: at full mix the output is 0.8 times the
// engine's sum of the five voices, which the same engine run beside it gives.
TEST (LiveProcessing, AtFullMixTheVoicesComeOutAtEightTenthsOfTheirSum)
{
    const auto input = sineBuffer (2, 12000, rate);
    PreparedProcessor prepared (1.0f);
    switchAllVoicesOn (prepared.processor);
    // The engine below runs on the settings the processor itself reads, so the two cannot differ
    // in a parameter.
    const auto settings = prepared.processor.readSettings();
    const auto out = runInBlocks (prepared.processor, input, { 256 });

    HarmonyEngine engine;
    engine.prepare (rate);
    juce::AudioBuffer<float> voices (2, input.getNumSamples());
    // Must start at zero, since the engine's voices are summed into this buffer.
    voices.clear();
    std::vector<float> mono (64);
    // Repeats the processor's cutting: a block of 256 is four chunks of 64. The 12000 samples make
    // 187 full chunks and a last one of 32.
    for (int offset = 0; offset < input.getNumSamples(); offset += 64)
    {
        const int m = std::min (64, input.getNumSamples() - offset);
        for (int j = 0; j < m; ++j)
            mono[(size_t) j] = (input.getSample (0, offset + j) + input.getSample (1, offset + j)) * 0.5f;
        float* left = voices.getWritePointer (0, offset);
        float* right = voices.getWritePointer (1, offset);
        // All five voices get the same pair of pointers, so they add up in place. This relies on
        // the engine adding to its outputs and not overwriting them.
        float* const lefts[] { left, left, left, left, left };
        float* const rights[] { right, right, right, right, right };
        engine.process (mono.data(), m, settings, lefts, rights);
    }

    ASSERT_GT (voices.getMagnitude (0, 0, voices.getNumSamples()), 0.05f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_NEAR (out.getSample (ch, i), 0.8f * voices.getSample (ch, i), 1.0e-6f) << "channel " << ch << " sample " << i;
}

// NaN in a raw value once made the voices read far outside their delay line and every
// output sample NaN; it must sound exactly like the parameter's default.
TEST (LiveProcessing, ANonFiniteParameterSoundsLikeItsDefault)
{
    const auto input = sineBuffer (2, 24000, rate);
    auto render = [&] (std::initializer_list<const char*> nanIds)
    {
        // The 0.5 has to equal the default of "mix", because the NaN case for that parameter is
        // compared with this baseline. Changing the default means changing it here too.
        PreparedProcessor prepared (0.5f);
        switchAllVoicesOn (prepared.processor);
        // Stored straight into the raw value that the audio code reads, past the parameter's own
        // conversion, and last, so that no later setting replaces it.
        for (const auto* id : nanIds)
            prepared.processor.parameters.getRawParameterValue (id)->store (std::numeric_limits<float>::quiet_NaN());
        return runInBlocks (prepared.processor, input, { 256 });
    };

    // With no ids, nothing is spoiled: this is the sound of the defaults that every case must
    // match exactly.
    const auto expected = render ({});
    ASSERT_GT (expected.getMagnitude (0, 0, expected.getNumSamples()), 0.01f);

    const struct { const char* what; std::initializer_list<const char*> ids; } cases[] = {
        { "humanize", { "humanize" } },
        { "width", { "width" } },
        { "mix", { "mix" } },
        { "volumes", { "oct_down_vol", "third_down_vol", "third_up_vol", "fifth_up_vol", "oct_up_vol" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto out = render (c.ids);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (ch, i), expected.getSample (ch, i)) << "channel " << ch << " sample " << i;
    }
}

TEST (PreviewProcessing, LoopsTheSectionFromEndBackToStart)
{
    ScratchFolder scratch;
    PreparedProcessor prepared;
    auto& processor = prepared.processor;
    // A length of 8192 is a power of two, so edges written as n / 8192 are exact in a float and
    // land on sample n.
    ASSERT_TRUE (loadTake (processor, writeWavTake (scratch, "take.wav", 8192, rate)));

    // Reversed edges are put in order. An empty selection, or one under 64 samples, plays the
    // whole take: 0.5 is sample 4096, and 4100 - 4096 is only 4.
    const struct { const char* what; float a; float b; int start; int end; } cases[] = {
        { "a 100-sample section", 2048.0f / 8192, 2148.0f / 8192, 2048, 2148 },
        { "reversed edges", 2148.0f / 8192, 2048.0f / 8192, 2048, 2148 },
        { "no selection", 0.0f, 0.0f, 0, 8192 },
        { "narrower than 64", 0.5f, 4100.0f / 8192, 0, 8192 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Must also bring the position back to the section's start, or the next case would go on
        // from where the last one stopped.
        previewSelection (processor, c.a, c.b);

        // Three full passes through the section, plus the samples needed to push them out of the
        // delay. The first outputs, up to the latency, may still hold the previous case and are
        // not compared.
        const int length = 3 * (c.end - c.start) + prepared.latency;
        // The input is noise so that any live signal leaking into the preview breaks the equality.
        const auto out = runInBlocks (processor, noiseBuffer (2, length, 9), { 100 });
        const int section = c.end - c.start;
        for (int k = 0; k < length - prepared.latency; ++k)
        {
            // For the section 2048 to 2148, k = 99 reads sample 2147 and k = 100 is back at 2048.
            const int source = c.start + k % section;
            ASSERT_EQ (out.getSample (0, k + prepared.latency), processor.playbackAudio.getSample (0, source)) << "output " << k;
            ASSERT_EQ (out.getSample (1, k + prepared.latency), processor.playbackAudio.getSample (1, source)) << "output " << k;
        }
        // The position counts samples read, not samples heard, so the latency is included; after a
        // whole number of passes it stands at the start, not at the end.
        EXPECT_EQ (processor.previewPosition.load(), c.start + (length % section));
    }
}

TEST (PreviewProcessing, AStoredPositionOutsideTheSectionRestartsAtItsStart)
{
    ScratchFolder scratch;
    PreparedProcessor prepared;
    auto& processor = prepared.processor;
    ASSERT_TRUE (loadTake (processor, writeWavTake (scratch, "take.wav", 8192, rate)));
    previewSelection (processor, 0.25f, 0.5f);

    // The section is 2048 to 4096. 0 lies before it, 4096 is the end itself, which no longer
    // belongs to it, and 9000 is past the whole take.
    for (const int stray : { 0, 4096, 9000 })
    {
        SCOPED_TRACE (stray);
        processor.previewPosition = stray;
        juce::AudioBuffer<float> block (2, 10);
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
        // Back to the start, then on by the 10 samples of this block.
        EXPECT_EQ (processor.previewPosition.load(), 2048 + 10);
    }
}

TEST (PreviewProcessing, ABusyPlaybackLockFallsBackToTheLiveInput)
{
    ScratchFolder scratch;
    PreparedProcessor prepared;
    auto& processor = prepared.processor;
    ASSERT_TRUE (loadTake (processor, writeWavTake (scratch, "take.wav", 48000, rate)));
    processor.startPreview();
    processor.previewPosition = 1000;

    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, release = false;
    // The lock must be held by another thread: a juce::CriticalSection is re-entrant, so this
    // thread could enter it again and the processor would not find it busy.
    std::thread holder ([&]
    {
        const juce::ScopedLock lock (processor.playbackLock);
        std::unique_lock<std::mutex> guard (mutex);
        held = true;
        changed.notify_all();
        // Waiting gives up `mutex` but keeps playbackLock, which is held until `release` is set.
        changed.wait (guard, [&] { return release; });
    });

    {
        std::unique_lock<std::mutex> guard (mutex);
        // Without this wait the audio could run before the lock is taken. The condition also
        // covers a notification sent before the wait began.
        changed.wait (guard, [&] { return held; });
    }

    const auto live = noiseBuffer (2, prepared.latency + 500, 11);
    // The processor must not wait for the lock here: it is released only after this call, so
    // waiting would hang the test.
    const auto out = runInBlocks (processor, live, { 128 });

    {
        std::lock_guard<std::mutex> guard (mutex);
        release = true;
    }
    changed.notify_all();
    // Joined before the checks, since destroying a thread that is still joinable ends the program.
    holder.join();

    expectDelayedCopy (out, 0, live, 0, prepared.latency);
    expectDelayedCopy (out, 1, live, 1, prepared.latency);
    // The preview is only passed over, not stopped: the position stays and it can go on once the
    // lock is free.
    EXPECT_EQ (processor.previewPosition.load(), 1000);
    EXPECT_TRUE (processor.previewing.load());
}

TEST (PreviewProcessing, PlayPositionIsAFractionOfTheCopy)
{
    HarmoraProcessor processor;
    // Without a take the copy has no length to divide by, and the answer must be 0.
    EXPECT_EQ (processor.playPositionFraction(), 0.0f);

    ScratchFolder scratch;
    processor.prepareToPlay (rate, 512);
    ASSERT_TRUE (loadTake (processor, writeWavTake (scratch, "take.wav", 48000, rate)));
    processor.previewPosition = 12000;
    // 12000 of 48000 samples is a quarter.
    EXPECT_FLOAT_EQ (processor.playPositionFraction(), 0.25f);
}

TEST (PreviewProcessing, PrepareRebuildsTheCopyOnlyForARateChangeAboveHalfAHertz)
{
    ScratchFolder scratch;
    HarmoraProcessor processor;
    // Off by 0.3 Hz, so that the next prepare changes the rate by less than the half hertz that
    // triggers a rebuild.
    processor.prepareToPlay (48000.3, 512);
    ASSERT_TRUE (loadTake (processor, writeWavTake (scratch, "take48.wav", 48000, 48000.0)));
    processor.previewPosition = 777;

    processor.prepareToPlay (48000.0, 512);
    EXPECT_DOUBLE_EQ (processor.playbackSampleRate, 48000.3) << "kept";
    // A rebuild would put the position back to 0, so the kept 777 shows that the copy was left
    // alone.
    EXPECT_EQ (processor.previewPosition.load(), 777);

    ASSERT_TRUE (loadTake (processor, writeWavTake (scratch, "take44.wav", 44100, 44100.0)));
    processor.prepareToPlay (44100.0, 512);
    // Set again after the prepare at 44100, so that the 0 at the end can only come from the next
    // one.
    processor.previewPosition = 777;
    processor.prepareToPlay (48000.0, 512);
    EXPECT_DOUBLE_EQ (processor.playbackSampleRate, 48000.0) << "rebuilt";
    // One second of audio: 44100 samples in the file become 48000 at the new rate.
    EXPECT_EQ (processor.playbackAudio.getNumSamples(), 48000);
    EXPECT_EQ (processor.previewPosition.load(), 0);
}
