#include "processor/HarmoraProcessor.h"
#include "tests/SungTone.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/ProcessorDriving.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

namespace
{
constexpr double rate = 48000.0;
constexpr double seconds = 10.0;

juce::AudioBuffer<float> sungInput()
{
    SungTone tone;
    const auto line = tone.render (rate, seconds);
    juce::AudioBuffer<float> buffer (2, (int) line.size());
    for (int c = 0; c < 2; ++c)
        buffer.copyFrom (c, 0, line.data(), (int) line.size());
    return buffer;
}

// processBlock over 10 s of a sung line with all five voices on; state.range(0) is the
// block size and state.range(1) is 1 for the looped preview, 0 for the live input.
void BM_ProcessBlock (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const bool preview = state.range (1) != 0;
    static const auto input = sungInput();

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
    const int blocks = input.getNumSamples() / blockSize;

    for (auto _ : state)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, input, c, b * blockSize, blockSize);
            processor.processBlock (block, midi);
        }
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    const double audioSeconds = blocks * blockSize / rate;
    state.counters["x_realtime"] = benchmark::Counter (audioSeconds * (double) state.iterations(), benchmark::Counter::kIsRate);
    state.SetLabel (preview ? "preview" : "live");
}

double threadCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

// The costliest single block against the mean and against the block's real-time budget,
// with all five voices on; state.range(0) is the block size. Thread CPU time per block,
// so that the machine's other load does not count; the first pass warms up and is not timed.
void BM_WorstBlock (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    static const auto input = sungInput();

    HarmoraProcessor processor;
    switchAllVoicesOn (processor);
    setParameter (processor, "humanize", 0.5f);
    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    const int blocks = input.getNumSamples() / blockSize;

    double worst = 0.0, total = 0.0;
    long timed = 0;
    for (int pass = 0; state.KeepRunning(); ++pass)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, input, c, b * blockSize, blockSize);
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
    const double budget = blockSize / rate;
    state.counters["worst_ms"] = 1000.0 * worst;
    state.counters["mean_ms"] = 1000.0 * mean;
    state.counters["budget_ms"] = 1000.0 * budget;
    state.counters["worst_per_mean"] = worst / mean;
    state.counters["worst_per_budget"] = worst / budget;
}
}

BENCHMARK (BM_ProcessBlock)
    ->ArgsProduct ({ { 64, 256, 1024 }, { 0, 1 } })
    ->ArgNames ({ "block", "preview" })
    ->Unit (benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

BENCHMARK (BM_WorstBlock)
    ->ArgName ("block")
    ->Arg (32)->Arg (64)->Arg (128)
    ->Iterations (4)
    ->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
