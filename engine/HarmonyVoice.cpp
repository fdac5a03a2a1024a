#include "engine/HarmonyVoice.h"

#include "engine/HarmonyEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double gainRampSeconds = 0.05;
constexpr double delayRampSeconds = 0.25;
constexpr float vibratoDepthCents = 8.0f;
constexpr float driftRangeCents = 6.0f;
constexpr float driftTimeConstant = 0.3f;
constexpr float tonalityLimitHz = 8000.0f;
}

HarmonyVoice::Sizes HarmonyVoice::sizesFor (double rate)
{
    // The shifter's sizes come from the rate as the float the shifter itself would see.
    const auto shifterRate = (double) (float) rate;

    return { (int) (shifterRate * 0.12),
             (int) (shifterRate * 0.03),
             (int) ((size_t) (rate * 0.08) + 8),
             (int) std::floor (gainRampSeconds * rate),
             (int) std::floor (delayRampSeconds * rate) };
}

void HarmonyVoice::prepare (double newSampleRate, int seed, double framePhase)
{
    sampleRate = newSampleRate;
    const auto sizes = sizesFor (sampleRate);
    interval = sizes.intervalSamples;
    frameOffset = std::clamp ((int) (framePhase * interval), 0, interval - 1);
    clock = 0;

    shifter.configure (1, sizes.blockSamples, sizes.intervalSamples, false);
    shifted.assign ((size_t) maxChunkSamples, 0.0f);
    delayLine.assign ((size_t) sizes.delayLineSamples, 0.0f);

    // The draw order is fixed so that every preparation with this seed sounds the same.
    random.setSeed ((juce::int64) seed);
    const float detuneSign = random.nextBool() ? 1.0f : -1.0f;
    detuneCents = (random.nextFloat() * 5.0f + 3.0f) * detuneSign;
    delayMs = random.nextFloat() * 20.0f + 12.0f;
    vibratoRate = random.nextFloat() * 1.4f + 4.6f;
    vibratoPhase = random.nextFloat() * juce::MathConstants<float>::twoPi;

    gain.reset (sizes.gainSteps);
    delay.reset (sizes.delaySteps);
    shifter.reset();

    std::fill (delayLine.begin(), delayLine.end(), 0.0f);
    writePos = 0;
    drift = driftTarget = 0.0f;
    gain.setCurrentAndTargetValue (0.0f);
    active = false;
}

int HarmonyVoice::getLatencySamples() const
{
    return shifter.inputLatency() + shifter.outputLatency();
}

void HarmonyVoice::reset()
{
    // activate() clears the shifter and the delay line before the voice is heard again.
    gain.setCurrentAndTargetValue (0.0f);
    active = false;
}

void HarmonyVoice::process (const float* in, int numSamples, float* outL, float* outR, const VoiceParams& params)
{
    jassert (numSamples > 0 && numSamples <= maxChunkSamples);

    gain.setTargetValue (params.enabled ? params.volume : 0.0f);
    const float delaySamples = params.humanize * delayMs * 0.001f * (float) sampleRate;

    // The clock runs while the voice is off too, so its frames keep their place whenever it starts.
    const int samplesBefore = clock;
    clock = (clock + numSamples) % interval;

    if (! active)
    {
        if (! params.enabled)
            return;

        activate (delaySamples, samplesBefore);
    }

    const float dt = (float) numSamples / (float) sampleRate;
    const float vibrato = nextVibrato (dt);
    const float driftCents = nextDrift (dt);

    const float semis = params.semitones
                        + (vibratoDepthCents * vibrato + detuneCents + driftCents) * params.humanize / 100.0f;
    const auto ratio = (float) std::pow (2.0, (double) semis / 12.0);

    shifter.setTransposeFactor (ratio, (float) (tonalityLimitHz / sampleRate));
    shifter.setFormantFactor (params.formantFactor, true);

    const float* inputs[] { in };
    float* outputs[] { shifted.data() };
    shifter.process (inputs, numSamples, outputs, numSamples);

    delay.setTargetValue (delaySamples);
    addDelayedAndPanned (numSamples, params.pan, outL, outR);

    if (! params.enabled && ! gain.isSmoothing())
        active = false;
}

void HarmonyVoice::activate (float delaySamples, int samplesBefore)
{
    // A fresh start: no stale shifter history or delayed samples from before the voice went off.
    const int untilFrame = ((frameOffset - samplesBefore) % interval + interval) % interval;
    shifter.reset (untilFrame == 0 ? interval : untilFrame);
    std::fill (delayLine.begin(), delayLine.end(), 0.0f);
    delay.setCurrentAndTargetValue (delaySamples);
    active = true;
}

float HarmonyVoice::nextVibrato (float dt)
{
    constexpr auto twoPi = juce::MathConstants<float>::twoPi;

    vibratoPhase += vibratoRate * twoPi * dt;
    if (vibratoPhase > twoPi)
        vibratoPhase -= twoPi;

    return std::sin (vibratoPhase);
}

float HarmonyVoice::nextDrift (float dt)
{
    // Drawn on every call, also at humanize 0, so the sequence depends only on the call count.
    if (2.0f * dt > random.nextFloat())
        driftTarget = (2.0f * random.nextFloat() - 1.0f) * driftRangeCents;

    drift += (driftTarget - drift) * std::min (dt / driftTimeConstant, 1.0f);
    return drift;
}

void HarmonyVoice::addDelayedAndPanned (int numSamples, float pan, float* outL, float* outR)
{
    const float angle = (pan + 1.0f) * juce::MathConstants<float>::pi / 4.0f;
    const float leftFactor = std::cos (angle);
    const float rightFactor = std::sin (angle);
    const int lineSize = (int) delayLine.size();

    for (int i = 0; i < numSamples; ++i)
    {
        delayLine[(size_t) writePos] = shifted[(size_t) i];

        float readPos = (float) writePos - delay.getNextValue();
        if (readPos < 0.0f)
            readPos += (float) lineSize;

        // A delay of a tiny fraction of a sample can round the wrapped position up to the line size.
        if (readPos >= (float) lineSize)
            readPos -= (float) lineSize;

        const int k = (int) readPos;
        const float a = delayLine[(size_t) k];
        const float b = delayLine[(size_t) (k + 1 < lineSize ? k + 1 : 0)];
        const float s = a + (b - a) * (readPos - (float) k);

        const float x = gain.getNextValue() * s;
        outL[i] += x * leftFactor;
        outR[i] += x * rightFactor;

        if (++writePos == lineSize)
            writePos = 0;
    }
}
