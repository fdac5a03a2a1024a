/*
 * Checks a harmony engine stage by stage and then as a whole. The stage tests call one step
 * directly: detectPitch takes audio, trackNote takes a frequency per analysis frame, and
 * diatonicInterval and makeVoiceParams turn a note and the settings into a shift for a voice. The
 * end-to-end tests push a synthetic sung tone through process by way of VoiceOutputs, then measure
 * what each voice wrote to its own buffers. An engine is prepared with a sample rate before it is
 * used, and it carries its tracked note, held note and partly filled analysis frame from call to
 * call, so the order of calls within a test matters.
 */
#include "engine/HarmonyEngine.h"
#include "engine/Yin.h"
#include "tests/HarmonicAnalysis.h"
#include "tests/SungTone.h"
#include "tests/VowelTone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace
{
// Accepts fractional notes, so tests can place a pitch between semitones: 69 gives 440 Hz, and
// 60.6 is 60 cents above middle C.
float hzOfMidi (float m)
{
    return 440.0f * std::pow (2.0f, (m - 69.0f) / 12.0f);
}

// Humanize 0 keeps the random detune, vibrato and delay out of the output, and voice type 0 keeps
// the formant factor at 1, so the interval is the only pitch change left to measure.
HarmonySettings allVoicesOn (int key, int scale)
{
    HarmonySettings s;
    s.key = key;
    s.scale = scale;
    s.humanize = 0.0f;
    for (int i = 0; i < numVoices; ++i)
    {
        s.on[i] = true;
        s.volume[i] = 1.0f;
        s.gender[i] = 0;
    }
    return s;
}

// Five separate stereo pairs, as the renderer uses them.
struct VoiceOutputs
{
    // The buffers must start at zero because a switched-off voice is expected to leave them
    // untouched, and they must be at least as long as the input given to run.
    explicit VoiceOutputs (size_t length)
    {
        for (int i = 0; i < numVoices; ++i)
        {
            left[(size_t) i].assign (length, 0.0f);
            right[(size_t) i].assign (length, 0.0f);
        }
    }

    // Cycles through chunkSizes until the input is used up. The list must not be empty, since its
    // size is a divisor, and it needs a positive entry or pos would never advance.
    void run (HarmonyEngine& engine, const std::vector<float>& input, const HarmonySettings& settings,
              const std::vector<int>& chunkSizes)
    {
        size_t pos = 0;
        for (size_t c = 0; pos < input.size(); ++c)
        {
            // Cuts the last chunk to what remains. With { 64, 1, 256, 37 } a round is 358 samples,
            // so 24000 samples take 67 rounds and then one chunk of 14 instead of 64.
            const int n = (int) std::min ((size_t) chunkSizes[c % chunkSizes.size()], input.size() - pos);
            float* l[numVoices];
            float* r[numVoices];
            for (int i = 0; i < numVoices; ++i)
            {
                l[i] = left[(size_t) i].data() + pos;
                r[i] = right[(size_t) i].data() + pos;
            }
            engine.process (input.data() + pos, n, settings, l, r);
            pos += (size_t) n;
        }
    }

    std::array<std::vector<float>, numVoices> left, right;
};

// Frequency of the strongest component near `expectedHz`, from a Hann-windowed DFT scan.
double peakFrequency (const float* x, size_t length, double sampleRate, double expectedHz)
{
    const double twoPi = 2.0 * 3.14159265358979323846;
    // Returns the squared magnitude. That ranks candidates in the same order as the magnitude
    // would, so no square root is needed.
    auto magnitude = [&] (double f)
    {
        double re = 0.0, im = 0.0;
        for (size_t n = 0; n < length; ++n)
        {
            // The window falls to zero at the edges, which keeps energy from other partials from
            // leaking into the scanned range when the tone does not fit a whole number of cycles.
            const double w = 0.5 - 0.5 * std::cos (twoPi * (double) n / (double) length);
            re += w * x[n] * std::cos (twoPi * f * (double) n / sampleRate);
            im += w * x[n] * std::sin (twoPi * f * (double) n / sampleRate);
        }
        return re * re + im * im;
    };

    double best = expectedHz;
    // Each pass scans 12 steps either side of the last best, with steps ten times finer. The first
    // covers 4.8% each way, so a neighbouring semitone, over 5.6% away, stays out of reach. The
    // last step is about 0.07 cents, far below the tolerances used here.
    for (double step : { expectedHz * 0.004, expectedHz * 0.0004, expectedHz * 0.00004 })
    {
        const double centre = best;
        // Starting below zero lets the first candidate win even on silence. A silent signal then
        // drifts to the bottom of every pass and ends about 95 cents flat, so a pitch check on it
        // fails instead of passing by accident.
        double bestMagnitude = -1.0;
        for (int k = -12; k <= 12; ++k)
        {
            const double f = centre + k * step;
            const double m = magnitude (f);
            if (m > bestMagnitude)
            {
                bestMagnitude = m;
                best = f;
            }
        }
    }
    return best;
}
}

TEST (HarmonyEnginePrepare, DerivesTheAnalysisSizesFromTheRate)
{
    struct Row { double rate; HarmonyEngine::AnalysisSizes sizes; };
    // In each row frameSize is maxLag + 2 + window, for example 371 + 2 + 480 = 853, and hop is
    // half the window rounded down, as 441 gives 220. The last two rows pin the switch of
    // decimation: 60000 Hz still uses 2, and 60001 Hz uses 4.
    const Row rows[] {
        { 44100.0,  { 2, 22050.0, 22, 341, 441, 784, 220 } },
        { 48000.0,  { 2, 24000.0, 24, 371, 480, 853, 240 } },
        { 88200.0,  { 4, 22050.0, 22, 341, 441, 784, 220 } },
        { 96000.0,  { 4, 24000.0, 24, 371, 480, 853, 240 } },
        { 192000.0, { 4, 48000.0, 48, 740, 960, 1702, 480 } },
        { 60000.0,  { 2, 30000.0, 30, 463, 600, 1065, 300 } },
        { 60001.0,  { 4, 15000.25, 15, 232, 300, 534, 150 } },
    };

    // One engine serves all the rows, so each prepare must replace the sizes left by the previous
    // rate.
    HarmonyEngine engine;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.rate);
        engine.prepare (row.rate);
        const auto s = engine.getAnalysisSizes();
        EXPECT_EQ (s.decimation, row.sizes.decimation);
        EXPECT_DOUBLE_EQ (s.analysisRate, row.sizes.analysisRate);
        EXPECT_EQ (s.minLag, row.sizes.minLag);
        EXPECT_EQ (s.maxLag, row.sizes.maxLag);
        EXPECT_EQ (s.window, row.sizes.window);
        EXPECT_EQ (s.frameSize, row.sizes.frameSize);
        EXPECT_EQ (s.hop, row.sizes.hop);
        // -1 means no note, both for the tracked and the held one.
        EXPECT_EQ (engine.getTrackedNote(), -1);
        EXPECT_EQ (engine.getHeldNote(), -1);
    }
}

TEST (DiatonicInterval, ListedCases)
{
    struct Row { int note, key, scale, steps, expected; };
    // Steps count scale degrees and the result is in semitones: E is degree 2 of C major, two
    // steps up is G, hence 3. The ties show in the numbers: from C two steps give 4 and from D
    // they give 3, so the 4 expected for C sharp proves that C was chosen.
    const Row rows[] {
        { 64, 0, 0, -7, -12 }, { 64, 0, 0, -2, -4 }, { 64, 0, 0, 2, 3 }, { 64, 0, 0, 4, 7 }, { 64, 0, 0, 7, 12 },
        { 62, 2, 0, 2, 4 },    // D major tonic, the fresh engine's note
        { 61, 0, 0, 2, 4 },    // C sharp: C and D tie, C wins
        { 59, 0, 1, 2, 3 },    // C minor, B: C and B flat tie, C wins
        { 59, 0, 0, 2, 3 },    // wraps into the next octave
        { 60, 0, 0, -7, -12 },
        { 62, 0, 0, -2, -3 },  // negative degree sum floors
        { 63, 0, 1, -2, -3 }, { 63, 0, 1, 2, 4 }, { 63, 0, 1, 4, 7 },
        { 40, 9, 1, 0, 0 },
        { -3, 0, 0, 2, 3 },    // negative notes still give a pitch class 0..11
    };

    for (const auto& row : rows)
        EXPECT_EQ (diatonicInterval (row.note, row.key, row.scale, row.steps), row.expected)
            << "note " << row.note << " key " << row.key << " scale " << row.scale << " steps " << row.steps;
}

// Compares against an independent model: list the notes of the scale in order, and moving by some
// steps must land on the entry that many places away.
TEST (DiatonicInterval, ScaleNotesMoveByExactlyTheDegreeSteps)
{
    for (int scale = 0; scale < 2; ++scale)
        for (int key = 0; key < 12; ++key)
        {
            const auto& table = scale == 0 ? majorScale : minorScale;
            std::vector<int> scaleNotes;
            // note - key can be as low as -11, and % would then give a negative result. Adding
            // 120, a multiple of 12, avoids that without changing the pitch class.
            for (int note = 0; note < 128; ++note)
                if (std::find (table.begin(), table.end(), (note - key + 120) % 12) != table.end())
                    scaleNotes.push_back (note);

            // The margin of 14 entries, two octaves of a seven-note scale, keeps index + steps
            // inside the list for the whole range of steps.
            for (size_t index = 14; index + 14 < scaleNotes.size(); ++index)
                for (int steps = -14; steps <= 14; ++steps)
                {
                    const int note = scaleNotes[index];
                    const int harmony = note + diatonicInterval (note, key, scale, steps);
                    ASSERT_EQ (harmony, scaleNotes[(size_t) ((int) index + steps)])
                        << "note " << note << " key " << key << " scale " << scale << " steps " << steps;
                }
        }
}

TEST (VoiceParamsFromSettings, FollowTheVoiceTableAndClampTheVoiceType)
{
    HarmonySettings s = allVoicesOn (0, 0);
    s.width = 0.5f;
    s.humanize = 0.3f;
    s.on[1] = false;
    s.volume[3] = 0.25f;
    s.gender[0] = -1;
    s.gender[1] = 1;
    s.gender[4] = 5;

    // Voice type -1 comes out as 1.0, the same as type 0 on voices 2 and 3, so it is clamped up.
    // Type 5 gives 1.16, which neither type 0 nor type 1 produces, so it is clamped down to the
    // last type.
    const float expectedFormant[] { 1.0f, 0.86f, 1.0f, 1.0f, 1.16f };
    const float expectedSemitones[] { -12.0f, -4.0f, 3.0f, 7.0f, 12.0f };

    for (int i = 0; i < numVoices; ++i)
    {
        SCOPED_TRACE (i);
        const auto p = makeVoiceParams (i, 64, s);
        // Only the enabled flag reflects the switch. The other fields are still filled in for
        // voice 1, which is off.
        EXPECT_EQ (p.enabled, i != 1);
        EXPECT_EQ (p.semitones, expectedSemitones[i]);
        EXPECT_EQ (p.formantFactor, expectedFormant[i]);
        EXPECT_EQ (p.humanize, 0.3f);
        EXPECT_EQ (p.volume, s.volume[i]);
        EXPECT_FLOAT_EQ (p.pan, VoiceTable[(size_t) i].pan * 0.5f);
    }
}

TEST (HarmonyEngineTracking, FreshEngineFedSilenceBuildsOnTheKey)
{
    HarmonyEngine engine;
    engine.prepare (48000.0);
    const auto settings = allVoicesOn (2, 0);

    const std::vector<float> silence (48000, 0.0f);
    VoiceOutputs outputs (silence.size());
    outputs.run (engine, silence, settings, { 64 });

    EXPECT_EQ (engine.getTrackedNote(), -1);
    // With no note ever heard, the harmony is built on the key's tonic: key 2 gives 62, a D. Two
    // degrees up in D major is F sharp, hence the 4 semitones below.
    EXPECT_EQ (engine.harmonyNote (settings), 62);
    EXPECT_EQ (makeVoiceParams (2, engine.harmonyNote (settings), settings).semitones, 4.0f);
}

TEST (HarmonyEngineTracking, SteadyTonesAreTrackedAsTheirNote)
{
    struct Tone { double hz; int note; };
    const Tone tones[] { { 110.0, 45 }, { 220.0, 57 }, { 440.0, 69 }, { 880.0, 81 } };

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& tone : tones)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz rate, " << tone.hz << " Hz tone");
            SungTone sung;
            sung.fundamentalHz = tone.hz;
            // Without vibrato the pitch is the same in each frame, so the value read after the
            // last one can be held to 3 cents.
            sung.vibratoCents = 0.0;
            const auto input = sung.render (rate, 0.5);

            HarmonyEngine engine;
            engine.prepare (rate);
            VoiceOutputs outputs (input.size());
            // Odd chunk sizes: frames complete anywhere inside a chunk.
            outputs.run (engine, input, allVoicesOn (0, 0), { 64, 1, 256, 37 });

            EXPECT_EQ (engine.getTrackedNote(), tone.note);
            EXPECT_EQ (engine.getHeldNote(), tone.note);
            EXPECT_NEAR (1200.0 * std::log2 (engine.getPitchHz() / tone.hz), 0.0, 3.0);
        }
}

// Drives trackNote directly, one call per analysis frame, so the note logic is tested without
// audio or pitch detection. Each test starts with note 60 tracked and held.
class NoteTracker : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine.prepare (48000.0);
        // A single frame is enough here: with no note tracked yet, the first voiced frame is taken
        // without confirmation.
        engine.trackNote (hzOfMidi (60.0f));
        ASSERT_EQ (engine.getTrackedNote(), 60);
    }

    // Values of 0 or below stand for an unvoiced frame and are passed on as 0 Hz.
    void frames (std::initializer_list<float> midiNotes)
    {
        for (const float m : midiNotes)
            engine.trackNote (m > 0.0f ? hzOfMidi (m) : 0.0f);
    }

    void expectNote (int tracked, int held)
    {
        EXPECT_EQ (engine.getTrackedNote(), tracked);
        EXPECT_EQ (engine.getHeldNote(), held);
    }

    HarmonyEngine engine;
};

TEST_F (NoteTracker, SmallDeviationsKeepTheNote)
{
    // 60.6 would round to 61, yet the note stays. The next test leaves at 60.7, so the limit lies
    // between 0.6 and 0.7 semitones, wider than plain rounding, which stops flicker between two
    // notes.
    frames ({ 60.6f, 59.4f, 60.6f });
    expectNote (60, 60);
}

TEST_F (NoteTracker, ANewNoteNeedsTwoFramesInARow)
{
    // 60.7 and 61.0 both round to 61, so they confirm each other although the pitches differ.
    frames ({ 60.7f });
    expectNote (60, 60);
    frames ({ 61.0f });
    expectNote (61, 61);
}

TEST_F (NoteTracker, UnvoicedFramesBetweenConfirmationsDoNotCount)
{
    // The unvoiced frames neither confirm the pending 64 nor discard it, so the second 64
    // completes the pair.
    frames ({ 64.0f, 0.0f, 0.0f, 64.0f });
    expectNote (64, 64);
}

TEST_F (NoteTracker, AFrameNearTheNoteRestartsTheConfirmation)
{
    // 60.3 belongs to the current note and drops the pending 64. The 64 after it is therefore a
    // first frame again, and one more is needed.
    frames ({ 64.0f, 60.3f, 64.0f });
    expectNote (60, 60);
    frames ({ 64.0f });
    expectNote (64, 64);
}

TEST_F (NoteTracker, AlternatingFarNotesNeverSwitch)
{
    // Each far note replaces the pending one, so neither is seen twice in a row and the count
    // never gets past one.
    for (int i = 0; i < 20; ++i)
        frames ({ 64.0f, 67.0f });
    expectNote (60, 60);
}

TEST_F (NoteTracker, SilenceClearsTheTrackedNoteButKeepsTheHeldNote)
{
    // Twenty-five unvoiced frames, 250 ms at the 10 ms hop, are still bridged. The next one is the
    // first to clear the tracked note, while the held note survives so the harmony has something
    // to build on.
    for (int i = 0; i < 25; ++i)
        frames ({ 0.0f });
    expectNote (60, 60);

    frames ({ 0.0f });
    expectNote (-1, 60);

    // After the silence the next voiced frame counts as the first one.
    frames ({ 67.0f });
    expectNote (67, 67);
}

TEST (HarmonyEnginePitch, TheGateOpensAtAnRmsOf0_003)
{
    // A square wave keeps its RMS exactly through the averaging: 200 Hz is 240 samples a period.
    struct Row { float amplitude; bool voiced; };
    // The limit itself counts as voiced. Each half period is 120 samples, a multiple of the
    // decimation of 2, so no averaged pair mixes the two signs and lowers the level.
    const Row rows[] { { 0.0029f, false }, { 0.003f, true }, { 0.0031f, true }, { 0.5f, true } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.amplitude);
        // 4800 samples are ten hops, well over the 853 analysis samples, or 1706 input samples,
        // that one frame needs.
        std::vector<float> square (4800);
        for (size_t n = 0; n < square.size(); ++n)
            square[n] = (n % 240) < 120 ? row.amplitude : -row.amplitude;

        HarmonyEngine engine;
        engine.prepare (48000.0);
        EXPECT_TRUE (engine.detectPitch (square.data(), (int) square.size()));
        if (row.voiced)
            EXPECT_NEAR (engine.getPitchHz(), 200.0f, 0.5f);
        else
            EXPECT_EQ (engine.getPitchHz(), 0.0f);
    }
}

TEST (HarmonyEnginePitch, ReportsWhetherAFrameWasAnalysed)
{
    HarmonyEngine engine;
    engine.prepare (48000.0);
    const std::vector<float> silence (480, 0.0f);

    // At 48 kHz a hop is 240 analysis samples, or 480 input samples. The count carries over
    // between calls: 479 is one short, a single sample completes the hop, and counting then starts
    // afresh, so 478 more are not enough.
    EXPECT_FALSE (engine.detectPitch (silence.data(), 479));
    EXPECT_TRUE (engine.detectPitch (silence.data() + 479, 1));
    EXPECT_FALSE (engine.detectPitch (silence.data(), 478));
}

TEST (YinBestLag, ThresholdDescentAndRefinement)
{
    constexpr int minLag = 24, maxLag = 40;
    struct Dip { int lag; float value; };
    struct Row { const char* name; std::vector<Dip> dips; float expected; };

    // A result of 0 means unvoiced. The refined case fits a parabola through 0.1, 0.05 and 0.08:
    // the offset is (0.1 - 0.08) / (2 * (0.1 - 2 * 0.05 + 0.08)) = 0.125, giving 32.125. A lone
    // dip has equal neighbours of 1, so its offset is 0.
    const Row rows[] {
        { "a value of exactly the threshold is not accepted", { { 30, 0.15f } }, 0.0f },
        { "a clear minimum above the threshold is unvoiced", { { 29, 0.3f }, { 30, 0.2f }, { 31, 0.3f } }, 0.0f },
        { "just below the threshold is accepted", { { 30, 0.14999999f } }, 30.0f },
        { "lags below minLag are not searched", { { 23, 0.01f } }, 0.0f },
        { "descends to the local minimum and refines it",
          { { 30, 0.14f }, { 31, 0.1f }, { 32, 0.05f }, { 33, 0.08f } }, 32.125f },
        { "the first dip wins over a deeper later one", { { 26, 0.1f }, { 36, 0.01f } }, 26.0f },
        { "a descent ending at maxLag is not refined", { { 38, 0.1f }, { 39, 0.05f }, { 40, 0.01f } }, 40.0f },
    };

    for (const auto& row : rows)
    {
        // The flat value 1 lies far above the threshold, so only the listed dips can be picked.
        std::vector<float> cmnd (maxLag + 2, 1.0f);
        for (const auto& dip : row.dips)
            cmnd[(size_t) dip.lag] = dip.value;
        EXPECT_FLOAT_EQ (yin::bestLag (cmnd.data(), minLag, maxLag), row.expected) << row.name;
    }
}

TEST (YinDifference, EveryLagIsItsFullSum)
{
    // Lag counts of the real rates, none a multiple of the blocking, so the tail lags count too.
    for (const int maxLag : { 341, 371, 740, 5 })
    {
        SCOPED_TRACE (maxLag);
        const int window = 480;
        // The fixed seed gives the same frame on each run, so a failure can be repeated.
        juce::Random random (7);
        // The furthest sample compared is window - 1 + maxLag, so the frame covers the longest lag
        // in full. The length follows the engine's own frameSize rule.
        std::vector<float> frame ((size_t) (maxLag + 2 + window));
        for (auto& x : frame)
            x = random.nextFloat() * 2.0f - 1.0f;

        // A sum of squares cannot be negative, so a lag left unwritten still shows -1 and fails.
        std::vector<float> cmnd ((size_t) maxLag + 2, -1.0f);
        yin::difference (frame.data(), window, maxLag, cmnd.data());

        for (int tau = 1; tau <= maxLag; ++tau)
        {
            // The sum is kept in float, in order of k, because the comparison allows only 4 units
            // in the last place. Adding the terms in another order could round differently and
            // miss that.
            float expected = 0.0f;
            for (int k = 0; k < window; ++k)
                expected += (frame[(size_t) k] - frame[(size_t) (k + tau)]) * (frame[(size_t) k] - frame[(size_t) (k + tau)]);
            ASSERT_FLOAT_EQ (cmnd[(size_t) tau], expected) << "lag " << tau;
        }
    }
}

TEST (HarmonyEngineLatency, IsTheFirstShifterDelay)
{
    HarmonyEngine engine;
    engine.prepare (48000.0);
    HarmonyVoice voice;
    // The seed only feeds the humanize draws, so any value does for comparing latency.
    voice.prepare (48000.0, 1);
    EXPECT_EQ (engine.getLatencySamples(), voice.getLatencySamples());
    EXPECT_GT (engine.getLatencySamples(), 0);
}

TEST (HarmonyEngineEndToEnd, SwitchedOffVoicesAddNothing)
{
    const auto input = SungTone {}.render (48000.0, 1.0);
    auto settings = allVoicesOn (0, 0);
    settings.on[0] = false;
    settings.on[3] = false;

    HarmonyEngine engine;
    engine.prepare (48000.0);
    VoiceOutputs outputs (input.size());
    outputs.run (engine, input, settings, { 64 });

    for (int i = 0; i < numVoices; ++i)
    {
        SCOPED_TRACE (VoiceTable[(size_t) i].id);
        const auto& left = outputs.left[(size_t) i];
        const bool silent = std::all_of (left.begin(), left.end(), [] (float x) { return x == 0.0f; });
        // Works in both directions: a voice that is off must leave exact zeros, and a voice that
        // is on must have produced sound.
        EXPECT_EQ (silent, ! settings.on[i]);
    }
}

TEST (HarmonyEngineEndToEnd, VoicesSingTheDiatonicIntervals)
{
    struct Row { const char* name; int key, scale; double sungHz; int sungNote; std::array<int, numVoices> intervals; };
    const Row rows[] {
        { "C major, sung E4", 0, 0, 329.63, 64, { -12, -4, 3, 7, 12 } },
        { "C minor, sung E flat 4", 0, 1, 311.13, 63, { -12, -3, 4, 7, 12 } },
    };

    constexpr double rate = 48000.0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        SungTone sung;
        sung.fundamentalHz = row.sungHz;
        const auto input = sung.render (rate, 2.5);

        HarmonyEngine engine;
        engine.prepare (rate);
        const int latency = engine.getLatencySamples();
        VoiceOutputs outputs (input.size());
        outputs.run (engine, input, allVoicesOn (row.key, row.scale), { 64 });
        ASSERT_EQ (engine.getTrackedNote(), row.sungNote);

        // One second, five whole vibrato cycles, well after the note was tracked.
        const size_t from = 48000, length = 48000;
        // The measured second is read later by the latency in the output, so the input must run
        // past it: 2.5 seconds are 120000 samples, which leaves 24000 for the delay.
        ASSERT_LE (from + length + (size_t) latency, input.size());
        // The reference is the measured input pitch, not the nominal one, so any bias that the
        // vibrato gives the peak enters both sides of the ratio and cancels.
        const double inputHz = peakFrequency (input.data() + from, length, rate, row.sungHz);

        for (int i = 0; i < numVoices; ++i)
        {
            SCOPED_TRACE (VoiceTable[(size_t) i].id);
            const auto& voice = outputs.right[(size_t) i];
            const double expectedHz = inputHz * std::pow (2.0, row.intervals[(size_t) i] / 12.0);
            // Reading later by the latency lines the output up with the same sung second as the
            // input. At humanize 0 the voice adds no further delay.
            const double outputHz = peakFrequency (voice.data() + from + (size_t) latency, length, rate, expectedHz);
            EXPECT_NEAR (1200.0 * std::log2 (outputHz / inputHz), 100.0 * row.intervals[(size_t) i], 5.0);
        }
    }
}

// The octave-up voice is where partials are spread furthest apart: a sung vowel with a
// wide vibrato through it, humanized as the user hears it, must stay a clean harmonic voice.
TEST (HarmonyEngineEndToEnd, OctaveUpVoiceHasNothingBetweenItsHarmonics)
{
    constexpr double rate = 48000.0;
    VowelTone vowel;
    vowel.fundamentalHz = 220.0;
    vowel.vibratoCents = 50.0;
    const auto sung = vowel.render (rate, 2.0);
    const auto& input = sung.samples;

    HarmonySettings settings;
    settings.key = 9;  // A minor: the octave-up voice on A is +12
    settings.scale = 1;
    // Unlike the other tests, this one leaves humanize on, so the voice has its own detune, delay
    // and vibrato on top of the sung one.
    settings.humanize = 0.5f;
    settings.on[4] = true;
    settings.volume[4] = 1.0f;
    settings.gender[4] = VoiceTable[4].defaultGender;

    HarmonyEngine engine;
    engine.prepare (rate);
    VoiceOutputs outputs (input.size());
    outputs.run (engine, input, settings, { 64 });

    const auto& voice = outputs.left[4];
    const auto latency = (size_t) engine.getLatencySamples();
    // The sung cycles, doubled for the octave and delayed by the latency, give only the expected
    // course. Humanize moves the voice away from it, so the fundamental is followed in the output
    // itself before the harmonics are judged.
    const auto cycles = harmonic::followFundamental (voice, harmonic::shiftedCycles (sung.cycles, 2.0, latency), rate, 440.0);
    // Starts 0.4 seconds, or 19200 samples, after the latency, so the onset and the fade-in are
    // not counted as impurity.
    const auto spectrum = harmonic::orderSpectrum (voice, cycles, rate, latency + (size_t) (0.4 * rate), voice.size(), 440.0);
    const auto found = harmonic::purity (spectrum, 18);
    EXPECT_LT (found.offEnergy, -20.0);
    EXPECT_LT (found.strongestLine, -35.0);
}
