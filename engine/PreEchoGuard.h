#pragma once

#include <vector>

// Keeps a shifted frame from sounding before its input does. The shifter moves each
// partial on its own, so an onset late in a frame is spread over the whole frame and
// is heard up to a block early (pre-echo). Per short slice of the frame, the shifted
// output is held down to the input's level, relative to each frame's whole energy,
// where the input was quiet in the slices around it. A steady sound, whose slices
// all carry energy, passes untouched.
class PreEchoGuard
{
public:
    void configure (int frameSamples);

    // input: the windowed input frame; output: the shifted frame, changed in place.
    void apply (const float* input, float* output);

private:
    int frameSize = 0;
    int sliceSize = 0;
    std::vector<float> inputEnergy, outputEnergy, gains;
    std::vector<float> ramp;
};
