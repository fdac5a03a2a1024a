#include "bench/support/RealVoice.h"
#include "bench/support/RunSummary.h"
#include "processor/HarmoraProcessor.h"
#include "processor/StemRenderer.h"
#include "tests/SungTone.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/ProcessorDriving.h"
#include "tests/support/VoiceSettings.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <cstdio>
#include <fstream>

namespace
{
constexpr double rate = 48000.0;
constexpr double seconds = 60.0;

juce::AudioBuffer<float> sungTake()
{
    juce::AudioBuffer<float> take (1, (int) (rate * seconds));
    const double notesHz[] { 261.63, 329.63, 392.0, 349.23, 293.66, 246.94 };
    const int partLength = take.getNumSamples() / (int) std::size (notesHz);

    for (int n = 0; n < (int) std::size (notesHz); ++n)
    {
        SungTone tone;
        tone.fundamentalHz = notesHz[n];
        const auto part = tone.render (rate, (double) partLength / rate + 0.01);
        take.copyFrom (0, n * partLength, part.data(), partLength);
    }

    return take;
}

// The whole render of a 60-second take with all five voices, WAV files included, on the
// renderer's own thread. Wall time is what the user waits; x_realtime is take seconds per second.
void BM_RenderSixtySecondsFiveVoices (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto take = sungTake();
    const juce::TemporaryFile folder;

    const auto settings = settingsWithAllVoices (HarmonySettings().humanize);

    for (auto _ : state)
    {
        StemRenderer renderer;
        renderer.start (take, rate, settings, folder.getFile());

        while (! renderer.finished)
            juce::Thread::sleep (1);

        renderer.waitForThreadToExit (-1);

        if (renderer.errorMessage.isNotEmpty())
            state.SkipWithError (renderer.errorMessage.toRawUTF8());
    }

    folder.getFile().deleteRecursively();
    state.counters["take_s"] = seconds;
    state.counters["x_realtime"] = benchmark::Counter (seconds * (double) state.iterations(),
                                                      benchmark::Counter::kIsRate);
}

// A field of /proc/self/status, in kB.
double statusKb (const char* field)
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind (field, 0) == 0)
            return std::stod (line.substr (std::string (field).size()));
    return 0.0;
}

// The process's peak resident size starts again from what it holds now.
void restartPeakResidentSize()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
}

// A recorded-voice take of state.range(0) seconds (the real voice repeated, mono 24-bit
// WAV) loaded into a processor with all five voices on, and its stems made by the
// processor's own render, files included. Wall time is what the user waits; x_realtime is
// take seconds per second. peak_growth_MB is how far the process's resident size rose
// above what it held, the loaded take included, when the render started.
void BM_RenderRecordedVoice (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const double takeSeconds = (double) state.range (0);
    juce::String missing;
    realVoice (missing);
    if (missing.isNotEmpty())
    {
        state.SkipWithError ((missing + ": " + realVoiceNeeds).toRawUTF8());
        return;
    }

    ScratchFolder scratch;
    const auto takeFile = scratch.file ("voz gravada.wav");
    {
        juce::WavAudioFormat wav;
        writeAudioFile (wav, takeFile, realVoiceFor ((int) (rate * takeSeconds), 1), rate, 24);
    }

    HarmoraProcessor processor;
    switchAllVoicesOn (processor);
    if (! loadTake (processor, takeFile))
    {
        state.SkipWithError ("the take did not load");
        return;
    }

    double peakGrowthMb = 0.0;
    for (auto _ : state)
    {
        const double residentBefore = statusKb ("VmRSS:");
        restartPeakResidentSize();

        juce::File folder;
        juce::String error;
        if (! processor.startRender (folder, error))
        {
            state.SkipWithError (error.toRawUTF8());
            break;
        }
        while (! processor.renderer.finished)
            juce::Thread::sleep (1);
        processor.renderer.waitForThreadToExit (-1);

        peakGrowthMb = std::max (peakGrowthMb, (statusKb ("VmHWM:") - residentBefore) / 1024.0);
        if (processor.renderer.errorMessage.isNotEmpty())
            state.SkipWithError (processor.renderer.errorMessage.toRawUTF8());

        state.PauseTiming();
        folder.deleteRecursively();
        state.ResumeTiming();
    }

    state.counters["take_s"] = takeSeconds;
    state.counters["peak_growth_MB"] = peakGrowthMb;
    state.counters["x_realtime"] = benchmark::Counter (takeSeconds * (double) state.iterations(), benchmark::Counter::kIsRate);
}
}

BENCHMARK (BM_RenderSixtySecondsFiveVoices)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (3);
BENCHMARK (BM_RenderRecordedVoice)->ArgName ("seconds")->Arg (180)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1)->Repetitions (3);
BENCHMARK (BM_RenderRecordedVoice)->ArgName ("seconds")->Arg (900)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    RunSummary summary;
    benchmark::RunSpecifiedBenchmarks (&summary);
    benchmark::Shutdown();

    std::printf ("\nStems through the processor's render, five voices, 48 kHz recorded-voice take (min / median of the runs):\n");
    std::printf ("  3-minute take: %s s, %s x real time (target >= 40)\n",
                 summary.minAndMedian ("BM_RenderRecordedVoice/seconds:180", "real_s", "%.2f").c_str(),
                 summary.minAndMedian ("BM_RenderRecordedVoice/seconds:180", "x_realtime", "%.1f").c_str());
    std::printf ("  15-minute take: resident memory added by the render %s MB (target <= 500)\n",
                 summary.minAndMedian ("BM_RenderRecordedVoice/seconds:900", "peak_growth_MB", "%.0f").c_str());
    return 0;
}

