#pragma once

// The three steps of the YIN pitch method on one frame. cmnd holds maxLag + 2 values.
namespace yin
{
constexpr float threshold = 0.15f;

// cmnd[tau] = sum over k < window of (frame[k] - frame[k + tau])^2, for tau = 1 .. maxLag.
void difference (const float* frame, int window, int maxLag, float* cmnd);

// Cumulative mean normalisation in place; cmnd[0] becomes 1.
void normalise (float* cmnd, int maxLag);

// The first lag from minLag whose value is below the threshold, slid down to its local
// minimum and refined by a parabola; 0 when no lag is below the threshold.
float bestLag (const float* cmnd, int minLag, int maxLag);
}
