/*
 * Times the full harmony engine with five voices on and, separately, its pitch detection alone,
 * both over one sung line of five notes. The line is rendered once and kept, so both benchmarks
 * read the same samples. Each pass calls prepare() with the clock stopped and then feeds the line
 * in 64-sample chunks, which keeps setup out of the figures. Both report through one helper, so
 * their speeds compare directly.
 */
#include "engine/HarmonyEngine.h"
#include "tests/SungTone.h"
#include "tests/support/VoiceSettings.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int chunk = 64;
constexpr double seconds = 10.0;

// A sung line that moves between notes, so the tracker and the intervals keep changing.
const std::vector<float>& sungLine()
{
    static const std::vector<float> line = []
    {
        std::vector<float> out;
        const double notesHz[] { 261.63, 329.63, 392.0, 349.23, 293.66 };
        for (const double hz : notesHz)
        {
            SungTone tone;
            tone.fundamentalHz = hz;
            const auto part = tone.render (rate, seconds / 5.0);
            out.insert (out.end(), part.begin(), part.end());
        }
        return out;
    }();
    return line;
}

// Reports the seconds of audio handled per iteration, so the real-time factor is
// (audio seconds) / (CPU seconds per iteration).
void reportRealTime (benchmark::State& state)
{
    state.counters["audio_s"] = seconds;
    // kIsRate divides by the measured time, so this counter is the inverse of the real-time
    // factor: 4 iterations in 2 CPU seconds give 40 / 2 = 20 times real time.
    state.counters["x_realtime"] = benchmark::Counter (seconds * (double) state.iterations(),
                                                      benchmark::Counter::kIsRate);
}

void BM_EngineFiveVoices (benchmark::State& state)
{
    const auto& input = sungLine();
    const auto settings = settingsWithAllVoices (0.5f);
    std::vector<float> left (chunk), right (chunk);
    // The five voices share one stereo pair, so the pair has to be cleared before each process()
    // call.
    float* l[numVoices] { left.data(), left.data(), left.data(), left.data(), left.data() };
    float* r[numVoices] { right.data(), right.data(), right.data(), right.data(), right.data() };

    HarmonyEngine engine;
    for (auto _ : state)
    {
        state.PauseTiming();
        engine.prepare (rate);
        state.ResumeTiming();

        // Only whole chunks are fed; a tail of fewer than 64 samples is dropped rather than read
        // past the end.
        for (size_t pos = 0; pos + chunk <= input.size(); pos += chunk)
        {
            std::fill (left.begin(), left.end(), 0.0f);
            std::fill (right.begin(), right.end(), 0.0f);
            engine.process (input.data() + pos, chunk, settings, l, r);
        }
        benchmark::DoNotOptimize (left.data());
    }
    reportRealTime (state);
}

// The same signal through the pitch tracker alone: its share of the engine's cost.
void BM_DetectPitchOnly (benchmark::State& state)
{
    const auto& input = sungLine();
    HarmonyEngine engine;
    int frames = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        engine.prepare (rate);
        state.ResumeTiming();

        for (size_t pos = 0; pos + chunk <= input.size(); pos += chunk)
            frames += engine.detectPitch (input.data() + pos, chunk) ? 1 : 0;
        benchmark::DoNotOptimize (frames);
    }
    reportRealTime (state);
}
}

BENCHMARK (BM_EngineFiveVoices)->Unit (benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK (BM_DetectPitchOnly)->Unit (benchmark::kMillisecond)->MeasureProcessCPUTime();

BENCHMARK_MAIN();
