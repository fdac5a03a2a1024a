/*
 * Cuts each channel's sample stream into overlapping windowed frames, passes them through a
 * per-channel vocoder and overlap-adds the results back into a stream. The setters store
 * parameters that shiftFrame() reads when a hop is complete, so a change is first heard with the
 * next frame. One counter, `filled`, serves all channels as the position in both the newest hop of
 * input and the oldest hop of output. configure() has to come first: without channels, process()
 * returns and leaves the outputs unwritten.
 */
#include "engine/PitchShifter.h"

#include "engine/PeakLockedVocoder.h"
#include "engine/UsableSamples.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

PitchShifter::PitchShifter() = default;
PitchShifter::~PitchShifter() = default;

// A frame is always shifted in one go; splitting its work over the interval would add
// an interval of latency, so the flag is accepted and not used.
void PitchShifter::configure (int channels, int blockSamples, int intervalSamples, bool)
{
    // The half-block limit keeps the division below defined: the Hann window is zero at index 0,
    // so each position within the hop needs a second, non-zero sample in its sum.
    if (channels < 1 || blockSamples < 16 || intervalSamples < 1 || intervalSamples > blockSamples / 2)
        throw std::invalid_argument ("PitchShifter: needs channels >= 1, a block >= 16 and an interval of at most half the block");

    blockSize = blockSamples;
    hopSize = intervalSamples;

    analysisWindow.resize (static_cast<size_t> (blockSize));
    for (int i = 0; i < blockSize; ++i)
        analysisWindow[static_cast<size_t> (i)] = static_cast<float> (0.5 - 0.5 * std::cos (6.283185307179586 * i / blockSize));

    // Synthesis window: the analysis window divided by the overlap-added squared window,
    // so that an unchanged spectrum reconstructs the input exactly for any hop.
    std::vector<double> overlap (static_cast<size_t> (hopSize), 0.0);
    // Samples a whole number of hops apart land on the same output sample. With a block of 16 and
    // a hop of 4, entry 0 sums the squares at 0, 4, 8 and 12: 0 + 0.25 + 1 + 0.25 = 1.5.
    for (int i = 0; i < blockSize; ++i)
        overlap[static_cast<size_t> (i % hopSize)] += double (analysisWindow[static_cast<size_t> (i)]) * analysisWindow[static_cast<size_t> (i)];
    synthesisWindow.resize (static_cast<size_t> (blockSize));
    // Dividing by the block size as well undoes the vocoder's result being scaled by the FFT size.
    for (int i = 0; i < blockSize; ++i)
        synthesisWindow[static_cast<size_t> (i)] = static_cast<float> (analysisWindow[static_cast<size_t> (i)]
                                                                       / (overlap[static_cast<size_t> (i % hopSize)] * blockSize));

    frame.assign (static_cast<size_t> (blockSize), 0.0f);
    shifted.assign (static_cast<size_t> (blockSize), 0.0f);
    channelStates.clear();
    channelStates.resize (static_cast<size_t> (channels));
    for (auto& channel : channelStates)
    {
        channel.input.assign (static_cast<size_t> (blockSize), 0.0f);
        channel.output.assign (static_cast<size_t> (blockSize), 0.0f);
        channel.vocoder = std::make_unique<PeakLockedVocoder> (blockSize, hopSize);
        channel.guard.configure (blockSize);
    }
    reset();
}

void PitchShifter::reset() { reset (hopSize); }

void PitchShifter::reset (int samplesUntilFrame)
{
    // Starting part-way through a hop brings the first frame forward: with a hop of 1440 and 1000
    // samples to go, filled starts at 440. Zero counts as 1. Before configure() the hop is 0,
    // which would give the clamp an inverted range.
    filled = hopSize > 0 ? hopSize - std::clamp (samplesUntilFrame, 1, hopSize) : 0;
    for (auto& channel : channelStates)
    {
        std::fill (channel.input.begin(), channel.input.end(), 0.0f);
        std::fill (channel.output.begin(), channel.output.end(), 0.0f);
        channel.vocoder->reset();
    }
}

void PitchShifter::setTransposeFactor (float newRatio, float newTonalityLimit)
{
    if (newRatio > 0.0f && std::isfinite (newRatio))
        ratio = newRatio;
    // The argument order matters: a NaN limit compares false and becomes 0.
    tonalityLimit = std::max (0.0f, newTonalityLimit);
}

void PitchShifter::setFormantFactor (float factor, bool compensate)
{
    if (factor > 0.0f && std::isfinite (factor))
        formantFactor = factor;
    compensatePitch = compensate;
}

// Sample-synchronous: every input sample is consumed and every output sample produced.
// If the counts differ, missing input is taken as silence and surplus output is dropped.
void PitchShifter::process (const float* const* inputs, int inputSamples, float* const* outputs, int outputSamples)
{
    const int total = std::max (inputSamples, outputSamples);
    if (channelStates.empty())
        return;

    for (int done = 0; done < total;)
    {
        // A piece never crosses a frame boundary, so the frame runs exactly when its hop is full.
        const int count = std::min (total - done, hopSize - filled);
        for (size_t c = 0; c < channelStates.size(); ++c)
        {
            auto& channel = channelStates[c];
            float* in = channel.input.data() + (blockSize - hopSize + filled);
            const int given = std::clamp (inputSamples - done, 0, count);
            std::transform (inputs[c] + done, inputs[c] + done + given, in, usableOrSilence);
            std::fill (in + given, in + count, 0.0f);

            const int wanted = std::clamp (outputSamples - done, 0, count);
            // The first hop of output is final, since later frames no longer reach it.
            std::copy (channel.output.data() + filled, channel.output.data() + filled + wanted, outputs[c] + done);
        }

        filled += count;
        done += count;
        if (filled == hopSize)
        {
            shiftFrame();
            filled = 0;
        }
    }
}

void PitchShifter::shiftFrame()
{
    ShiftSettings settings;
    // The limit is a fraction of the sample rate, and the map works in bins: 1/6 with a block of
    // 5760 gives bin 960.
    settings.map = FrequencyMap::withTonalityLimit (ratio, static_cast<double> (tonalityLimit) * blockSize);
    settings.formantFactor = formantFactor;
    settings.compensatePitch = compensatePitch;

    const auto block = static_cast<size_t> (blockSize);
    const auto hop = static_cast<size_t> (hopSize);
    for (auto& channel : channelStates)
    {
        for (size_t i = 0; i < block; ++i)
            frame[i] = channel.input[i] * analysisWindow[i];
        channel.vocoder->process (frame.data(), shifted.data(), settings);
        channel.guard.apply (frame.data(), shifted.data());

        std::copy (channel.input.begin() + static_cast<long> (hop), channel.input.end(), channel.input.begin());
        std::copy (channel.output.begin() + static_cast<long> (hop), channel.output.end(), channel.output.begin());
        // The freed tail must be zero because the new frame is added to it; the input's tail needs
        // no clearing, as process() overwrites it whole before the next frame.
        std::fill (channel.output.end() - static_cast<long> (hop), channel.output.end(), 0.0f);
        for (size_t i = 0; i < block; ++i)
            channel.output[i] += shifted[i] * synthesisWindow[i];
    }
}

// The two halves add up to exactly one block, also when the block size is odd.
int PitchShifter::inputLatency() const { return blockSize / 2; }
int PitchShifter::outputLatency() const { return blockSize - blockSize / 2; }
