// The harmony voices' shifting workload on our shifter and, in the same run, on
// Rubber Band (real-time mode, formants preserved, engines R2 and R3) as the peer.

#include "bench/support/RealVoice.h"
#include "engine/PitchShifter.h"
#include "tests/SungTone.h"

#include <benchmark/benchmark.h>
#include <rubberband/RubberBandStretcher.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
// At 48 kHz this is 480000 samples, or 7500 calls of 64 for each voice. The summary in main()
// divides by this value, so the inputs must keep this length.
constexpr double audioSeconds = 10.0;
constexpr int callSize = 64;
constexpr int voices = 5;
constexpr double pi = 3.141592653589793;

// Five voices as the harmony engine drives them: interval, voice-type formant factor,
// and a vibrato of +-8 cents, so the ratio changes on every call.
constexpr std::array<double, voices> semitones { -12.0, -4.0, 3.0, 7.0, 12.0 };
constexpr std::array<float, voices> formantFactors { 0.86f, 1.0f, 1.0f, 1.0f, 1.16f };
// The rates differ from voice to voice, so the five ratios do not move in step.
constexpr std::array<double, voices> vibratoRates { 4.6, 5.0, 5.3, 5.7, 6.0 };

const std::vector<float>& toneInput()
{
    static const std::vector<float> signal = [] {
        SungTone voice;
        voice.fundamentalHz = 220.0;
        voice.vibratoHz = 5.5;
        voice.vibratoCents = 17.2;
        voice.harmonics = 30;
        voice.amplitude = 0.8f;
        voice.staggeredPhases = true;
        voice.noiseLevel = 0.005f;
        return voice.render (sampleRate, audioSeconds);
    }();
    return signal;
}

// The real voice cut or repeated to the same length as the tone; empty when it is missing.
const std::vector<float>& realVoiceInput()
{
    // Built on the first request only. The check for a missing recording comes first, so an absent
    // one yields an empty vector, which inputFor() turns into a skipped benchmark.
    static const std::vector<float> signal = [] {
        juce::String missing;
        realVoice (missing);
        if (missing.isNotEmpty())
            return std::vector<float>();
        const auto voice = realVoiceFor (static_cast<int> (sampleRate * audioSeconds), 1);
        return std::vector<float> (voice.getReadPointer (0), voice.getReadPointer (0) + voice.getNumSamples());
    }();
    return signal;
}

// The input by the benchmark's argument: 0 the synthetic sung tone, 1 the real voice.
const std::vector<float>* inputFor (benchmark::State& state)
{
    // Both inputs are function-local statics, so the returned pointer stays valid for the whole
    // run. A caller that gets null must return before its timing loop, since the benchmark is
    // already marked as skipped.
    const auto& input = state.range (0) == 0 ? toneInput() : realVoiceInput();
    if (! input.empty())
        return &input;
    state.SkipWithError (realVoiceNeeds);
    return nullptr;
}

float ratioFor (int voice, double time)
{
    // Cents are hundredths of a semitone, hence the division by 100 before the interval is added.
    // The voice at +7 semitones has ratio 2^(7/12) = 1.498 at time 0 and 2^(7.08/12) = 1.505 at
    // the top of its vibrato.
    const double cents = 8.0 * std::sin (2.0 * pi * vibratoRates[static_cast<size_t> (voice)] * time);
    return static_cast<float> (std::pow (2.0, (semitones[static_cast<size_t> (voice)] + cents / 100.0) / 12.0));
}

// Drives any shifter through the workload: per call and voice, set the ratio, shift 64 samples.
template <typename ShiftCall>
void runWorkload (const std::vector<float>& input, ShiftCall&& shiftCall)
{
    // One scratch buffer serves all the voices, each overwriting the one before; nothing is mixed,
    // so the time measured is that of the shifting.
    std::array<float, callSize> output {};
    for (size_t start = 0; start + callSize <= input.size(); start += callSize)
    {
        // Time restarts at 0 with every pass, so each iteration and each shifter sees the same
        // sequence of ratios.
        const double time = double (start) / sampleRate;
        for (int v = 0; v < voices; ++v)
            shiftCall (v, ratioFor (v, time), input.data() + start, output.data());
        benchmark::DoNotOptimize (output.data());
    }
}

void harmoraShifter (benchmark::State& state)
{
    // The shifters are built and configured outside the timing loop and keep their state from one
    // iteration to the next.
    std::array<PitchShifter, voices> shifters;
    for (auto& shifter : shifters)
        shifter.configure (1, static_cast<int> (sampleRate * 0.12), static_cast<int> (sampleRate * 0.03), false);

    const auto* input = inputFor (state);
    if (input == nullptr)
        return;
    for (auto _ : state)
        runWorkload (*input, [&] (int v, float ratio, const float* in, float* out) {
            auto& shifter = shifters[static_cast<size_t> (v)];
            // The limit is given as a fraction of the sample rate: 8000 / 48000 = 0.167.
            shifter.setTransposeFactor (ratio, static_cast<float> (8000.0 / sampleRate));
            shifter.setFormantFactor (formantFactors[static_cast<size_t> (v)], true);
            shifter.process (&in, callSize, &out, callSize);
        });
}

// Runs the peer through the same input, ratios and call size. The engine argument is OR-ed into
// the options, so R2 and R3 differ in that flag alone.
void rubberBand (benchmark::State& state, RubberBand::RubberBandStretcher::Options engine)
{
    using Stretcher = RubberBand::RubberBandStretcher;
    std::vector<std::unique_ptr<Stretcher>> stretchers;
    for (int v = 0; v < voices; ++v)
    {
        stretchers.push_back (std::make_unique<Stretcher> (static_cast<size_t> (sampleRate), 1,
                                                           Stretcher::OptionProcessRealTime | Stretcher::OptionFormantPreserved | engine));
        // Announced before any audio, so that the stretcher can size its buffers outside the timed
        // loop.
        stretchers.back()->setMaxProcessSize (callSize);
    }

    const auto* input = inputFor (state);
    if (input == nullptr)
        return;
    for (auto _ : state)
        runWorkload (*input, [&] (int v, float ratio, const float* in, float* out) {
            auto& stretcher = *stretchers[static_cast<size_t> (v)];
            stretcher.setPitchScale (ratio);
            stretcher.process (&in, callSize, false);
            // The stretcher may have nothing ready yet, or more than one call's worth. Capping at
            // 64 keeps retrieve() inside the output buffer, and the test for a positive count
            // keeps a zero or negative value from being cast to size_t.
            const int available = std::min (stretcher.available(), callSize);
            if (available > 0)
                stretcher.retrieve (&out, static_cast<size_t> (available));
        });
}

void rubberBandR2 (benchmark::State& state) { rubberBand (state, RubberBand::RubberBandStretcher::OptionEngineFaster); }
void rubberBandR3 (benchmark::State& state) { rubberBand (state, RubberBand::RubberBandStretcher::OptionEngineFiner); }

// Collects each benchmark's CPU time per iteration (10 s of five voices) for the summary.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    // Keyed by name and argument, such as "Harmora/voice:0"; main() searches for these strings, so
    // renaming a benchmark or its argument breaks the comparison.
    std::map<std::string, double> cpuSeconds;

    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        // The adjusted time comes in the run's own unit and is divided back to seconds: 250 in a
        // millisecond run becomes 250 / 1000 = 0.25.
        for (const auto& run : runs)
            cpuSeconds[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier (run.time_unit);
    }
};
}

// The argument is the input: 0 a synthetic sung tone, 1 the real voice.
BENCHMARK (harmoraShifter)->Name ("Harmora")->ArgName ("voice")->Arg (0)->Arg (1)->Unit (benchmark::kSecond)->Iterations (3)->MeasureProcessCPUTime();
BENCHMARK (rubberBandR2)->Name ("RubberBandR2")->ArgName ("voice")->Arg (0)->Arg (1)->Unit (benchmark::kSecond)->Iterations (1)->MeasureProcessCPUTime();
// Only the synthetic tone is registered here, so the summary has no R3 line for voice:1.
BENCHMARK (rubberBandR3)->Name ("RubberBandR3")->ArgName ("voice")->Arg (0)->Unit (benchmark::kSecond)->Iterations (1)->MeasureProcessCPUTime();

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    std::printf ("\nFive voices, 48 kHz, %d-sample calls, ratio changed per call, formants compensated, %.0f s of audio:\n",
                 callSize, audioSeconds);
    // With 10 s of audio, 0.5 s of CPU time prints as a factor of 0.05, or 5 % of a core.
    for (const auto& [name, seconds] : reporter.cpuSeconds)
        std::printf ("  %-24s CPU %7.3f s   real-time factor %.4f (%.1f %% of one core)\n", name.c_str(), seconds,
                     seconds / audioSeconds, 100.0 * seconds / audioSeconds);

    // Pairs each peer time with our time on the same input; 12 s against 0.4 s prints as 30.0x. An
    // input with no entry for our shifter, or with a zero time that could not be a divisor, is
    // passed over.
    for (const auto* input : { "voice:0", "voice:1" })
    {
        const auto ours = reporter.cpuSeconds.find (std::string ("Harmora/") + input);
        if (ours != reporter.cpuSeconds.end() && ours->second > 0.0)
            for (const auto& [name, seconds] : reporter.cpuSeconds)
                if (name.rfind ("RubberBand", 0) == 0 && name.find (input) != std::string::npos)
                    std::printf ("  %s / %s = %.1fx%s\n", name.c_str(), ours->first.c_str(), seconds / ours->second,
                                 name.rfind ("RubberBandR2", 0) == 0 ? " (target >= 30 on the real voice, voice:1)" : "");
    }
    return 0;
}
