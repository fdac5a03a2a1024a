/*
 * Measures the complete processor in two ways: its throughput over whole passes, live or
 * previewing a loaded file, and the cost of its most expensive single block against the time that
 * block lasts. Both switch all voices on, prepare the processor for the block size under test and
 * copy the material into a work buffer block by block. The results leave as named counters, which
 * main() looks up by benchmark name after the runs to print medians beside their targets. Those
 * names are therefore shared between the registrations and the summary.
 */
#include "bench/support/RealVoice.h"
#include "bench/support/RunSummary.h"
#include "processor/HarmoraProcessor.h"
#include "tests/SungTone.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/ProcessorDriving.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <utility>

namespace
{
constexpr double rate = 48000.0;
constexpr double seconds = 10.0;

// The tone is mono and goes unchanged into both channels.
juce::AudioBuffer<float> sungInput()
{
    SungTone tone;
    const auto line = tone.render (rate, seconds);
    juce::AudioBuffer<float> buffer (2, (int) line.size());
    for (int c = 0; c < 2; ++c)
        buffer.copyFrom (c, 0, line.data(), (int) line.size());
    return buffer;
}

// The material by the benchmark's "voice" argument: 0 a synthetic sung tone (10 s), 1 the
// real voice (its whole length, some 17 s). Null, with the benchmark skipped, when missing.
const juce::AudioBuffer<float>* inputFor (benchmark::State& state, int argument)
{
    // The caller passes the index of its "voice" argument because the two benchmarks keep it in
    // different places, 2 and 1.
    static const auto tone = sungInput();
    if (state.range (argument) == 0)
        return &tone;

    juce::String missing;
    const auto& voice = realVoice (missing);
    static const auto stereoVoice = realVoiceFor (voice.getNumSamples(), 2);
    if (missing.isNotEmpty())
    {
        state.SkipWithError ((missing + ": " + realVoiceNeeds).toRawUTF8());
        return nullptr;
    }
    return &stereoVoice;
}

// processBlock over the material with all five voices on; state.range(0) is the block
// size, state.range(1) is 1 for the looped preview of the material loaded from a 16-bit
// file and 0 for the live input, state.range(2) the material.
void BM_ProcessBlock (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const bool preview = state.range (1) != 0;
    const auto* material = inputFor (state, 2);
    if (material == nullptr)
        return;
    const auto& input = *material;

    // Declared before the processor, so it is destroyed after it and the folder outlasts the
    // processor that loaded a file from it.
    ScratchFolder scratch;
    HarmoraProcessor processor;
    switchAllVoicesOn (processor);
    setParameter (processor, "humanize", 0.5f);
    processor.prepareToPlay (rate, blockSize);

    if (preview)
    {
        juce::WavAudioFormat wav;
        writeAudioFile (wav, scratch.file ("take.wav"), input, rate);
        loadTake (processor, scratch.file ("take.wav"));
        processor.startPreview();
    }

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    // Whole blocks only; the remainder of the division is not played.
    const int blocks = input.getNumSamples() / blockSize;

    for (auto _ : state)
    {
        for (int b = 0; b < blocks; ++b)
        {
            // processBlock() works in place, so the input is copied in afresh each time. The copy
            // is timed in both live and preview runs and so weighs equally on the two.
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, input, c, b * blockSize, blockSize);
            processor.processBlock (block, midi);
        }
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    // Counts the samples really processed: 480000 samples in blocks of 1024 make 468 blocks, or
    // 479232 samples and 9.984 s, not 10.
    const double audioSeconds = blocks * blockSize / rate;
    state.counters["x_realtime"] = benchmark::Counter (audioSeconds * (double) state.iterations(), benchmark::Counter::kIsRate);
    state.SetLabel (preview ? "preview" : "live");
}

// The clock covers the calling thread alone, so work done on another thread would not show up in
// the figures.
double threadCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

// The costliest single block against the mean and against the block's real-time budget,
// with all five voices on; state.range(0) is the block size, state.range(1) the material.
// Thread CPU time per block, so that the machine's other load does not count; the first
// pass warms up and is not timed.
void BM_WorstBlock (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const auto* material = inputFor (state, 1);
    if (material == nullptr)
        return;
    const auto& input = *material;

    HarmoraProcessor processor;
    switchAllVoicesOn (processor);
    setParameter (processor, "humanize", 0.5f);
    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    const int blocks = input.getNumSamples() / blockSize;

    double worst = 0.0, total = 0.0;
    long timed = 0;
    // KeepRunning() is used in place of the range loop because the pass number is needed. With the
    // 4 iterations registered below, pass 0 warms up and passes 1 to 3 are timed.
    for (int pass = 0; state.KeepRunning(); ++pass)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, input, c, b * blockSize, blockSize);
            // The clock is read after the copy, so only processBlock() is charged to the block.
            const double before = threadCpuSeconds();
            processor.processBlock (block, midi);
            const double spent = threadCpuSeconds() - before;
            if (pass > 0)
            {
                worst = std::max (worst, spent);
                total += spent;
                ++timed;
            }
        }
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    const double mean = total / (double) std::max (timed, 1L);
    // The time the block lasts when played: 64 / 48000 = 1.33 ms. A worst block of 0.2 ms then
    // gives worst_per_budget = 0.15.
    const double budget = blockSize / rate;
    state.counters["worst_ms"] = 1000.0 * worst;
    state.counters["mean_ms"] = 1000.0 * mean;
    state.counters["budget_ms"] = 1000.0 * budget;
    state.counters["worst_per_mean"] = worst / mean;
    state.counters["worst_per_budget"] = worst / budget;
}
}

// The order of the value lists must match both the state.range() indices in the function and the
// argument names. The names form strings such as "block:64/preview:0/voice:1", which main() looks
// up.
BENCHMARK (BM_ProcessBlock)
    ->ArgsProduct ({ { 64, 256, 1024 }, { 0, 1 }, { 0, 1 } })
    ->ArgNames ({ "block", "preview", "voice" })
    ->Repetitions (3)
    ->Unit (benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

BENCHMARK (BM_WorstBlock)
    ->ArgsProduct ({ { 32, 64, 128 }, { 0, 1 } })
    ->ArgNames ({ "block", "voice" })
    ->Iterations (4)
    ->Repetitions (3)
    ->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    RunSummary summary;
    benchmark::RunSpecifiedBenchmarks (&summary);
    benchmark::Shutdown();

    std::printf ("\nFive voices, 48 kHz, on real voice (min / median of the runs):\n");
    std::printf ("  processBlock, 64-sample blocks: %s x real time (target >= 45); synthetic tone %s\n",
                 summary.minAndMedian ("BM_ProcessBlock/block:64/preview:0/voice:1", "x_realtime", "%.1f").c_str(),
                 summary.minAndMedian ("BM_ProcessBlock/block:64/preview:0/voice:0", "x_realtime", "%.1f").c_str());
    // The change is relative to live: medians of 48 for preview and 50 for live print as -4.0 %.
    // Without a live median above zero it prints 0 instead of dividing.
    for (const int voice : { 1, 0 })
    {
        const auto name = [&] (int previewing) {
            return "BM_ProcessBlock/block:64/preview:" + std::to_string (previewing) + "/voice:" + std::to_string (voice);
        };
        const auto live = summary.median (name (0), "x_realtime"), preview = summary.median (name (1), "x_realtime");
        std::printf ("  %s: preview %s against live %s x real time, medians %+.1f %% (target within 5 %%)\n",
                     voice == 1 ? "real voice" : "synthetic tone", summary.minAndMedian (name (1), "x_realtime", "%.1f").c_str(),
                     summary.minAndMedian (name (0), "x_realtime", "%.1f").c_str(), live > 0.0 ? 100.0 * (preview / live - 1.0) : 0.0);
    }
    // Each pair is a block size and its target in percent. The counter holds a fraction, hence the
    // factor 100.0; the 128-sample runs appear only in the benchmark's own table.
    for (const auto& [block, target] : { std::pair { 32, 25 }, std::pair { 64, 15 } })
        std::printf ("  worst block, %d samples: %s %% of its budget (target <= %d %%)\n", block,
                     summary.minAndMedian ("BM_WorstBlock/block:" + std::to_string (block) + "/voice:1", "worst_per_budget", "%.0f", 100.0).c_str(),
                     target);
    return 0;
}
