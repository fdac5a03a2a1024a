#include "processor/StemRenderer.h"
#include "tests/SungTone.h"
#include "tests/support/VoiceSettings.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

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
}

BENCHMARK (BM_RenderSixtySecondsFiveVoices)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (3);

BENCHMARK_MAIN();
