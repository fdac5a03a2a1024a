#include "engine/PreEchoGuard.h"

#include <algorithm>
#include <cmath>

namespace
{
// Slices of 0.625 ms for the voices' 0.12 s frames.
constexpr int slicesPerFrame = 192;
// The input counts as present in a slice when it sounds in it or within this many slices
// before it (the period of a low voice, so that the gaps between its pulses are never
// taken for silence). Nothing is let through ahead of an onset: the shifted partials' own
// rise before it, a millisecond or two, is heard as a pre-echo on a sharp attack.
constexpr int slicesHeld = 32;
// The output may stand this much above the input's share of the frame (energy, 6 dB).
constexpr float allowance = 4.0f;
// Slices this far below the output's mean slice (energy, -40 dB) are left as they are:
// the window's own tails, not an echo anyone hears.
constexpr float unheard = 1.0e-4f;
}

void PreEchoGuard::configure (int frameSamples)
{
    frameSize = frameSamples;
    sliceSize = std::max (1, frameSamples / slicesPerFrame);
    const auto slices = static_cast<size_t> ((frameSamples + sliceSize - 1) / sliceSize);
    inputEnergy.assign (slices, 0.0f);
    outputEnergy.assign (slices, 0.0f);
    gains.assign (slices, 1.0f);

    // How far across its slice a sample is, by its place in the slice; the last slice may
    // run past its length, and stays at the end of the ramp there.
    ramp.resize (static_cast<size_t> (sliceSize) + 1);
    for (int j = 0; j <= sliceSize; ++j)
        ramp[static_cast<size_t> (j)] = std::min (1.0f, static_cast<float> (j) / static_cast<float> (sliceSize));
}

void PreEchoGuard::apply (const float* input, float* output)
{
    const int slices = static_cast<int> (gains.size());
    double inputTotal = 0.0, outputTotal = 0.0;
    for (int s = 0; s < slices; ++s)
    {
        float in = 0.0f, out = 0.0f;
        for (int i = s * sliceSize; i < std::min (frameSize, (s + 1) * sliceSize); ++i)
        {
            in += input[i] * input[i];
            out += output[i] * output[i];
        }
        inputEnergy[static_cast<size_t> (s)] = in;
        outputEnergy[static_cast<size_t> (s)] = out;
        inputTotal += in;
        outputTotal += out;
    }
    if (inputTotal <= 0.0 || outputTotal <= 0.0)
        return;

    bool anyHeld = false;
    const auto scale = static_cast<float> (allowance * outputTotal / inputTotal);
    const auto floor = static_cast<float> (unheard * outputTotal / slices);
    for (int s = 0; s < slices; ++s)
    {
        float present = 0.0f;
        for (int t = std::max (0, s - slicesHeld); t <= s; ++t)
            present = std::max (present, inputEnergy[static_cast<size_t> (t)]);
        const float allowed = std::max (present * scale, floor);
        const float out = outputEnergy[static_cast<size_t> (s)];
        gains[static_cast<size_t> (s)] = out > allowed ? std::sqrt (allowed / out) : 1.0f;
        anyHeld = anyHeld || out > allowed;
    }
    if (! anyHeld)
        return;

    // The gain falls across the last slice before the output is held, and is the slice's
    // own from the start of the slice where the input starts: nothing sounds early, and
    // the attack is not delayed. The output held down before an onset is near silence, so
    // the rise at the slice's start is the attack's own.
    for (int s = 0, i = 0; s < slices; ++s)
    {
        const float from = gains[static_cast<size_t> (s)];
        const float to = std::min (from, gains[static_cast<size_t> (std::min (s + 1, slices - 1))]);
        const int end = s + 1 < slices ? (s + 1) * sliceSize : frameSize;
        for (int j = 0; i < end; ++i, ++j)
            output[i] *= from + ramp[static_cast<size_t> (std::min (j, sliceSize))] * (to - from);
    }
}
