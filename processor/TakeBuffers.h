#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Samples that are no audio (NaN, infinite or absurdly loud, from a damaged or blown-up
// float file) become silence, so they reach neither the sound nor the dead-channel rule.
void silenceUnusableSamples (juce::AudioBuffer<float>& buffer);

// The level that no take reaches unless its file is damaged: 24 dB above full scale.
// Floating-point files may rightly go some decibels over full scale (a mix bounced
// without a limiter, an MP3 of a clipped master); a damaged MP3 decodes to hundreds of
// thousands.
constexpr float loudestTakeSample = 16.0f;

// True when no sample of the buffer is beyond that level, nor NaN.
bool staysWithinTakeLevel (const juce::AudioBuffer<float>& buffer);

// A stereo take whose one channel peaks below 2 % of the other's gets the live
// channel on both sides, so a file with a dead side does not play lopsided.
void fixDeadStereoChannel (juce::AudioBuffer<float>& buffer);

// The buffer at targetRate through the framework's Lagrange interpolator; a plain copy
// when the rates are less than 0.5 Hz apart. Always at least one sample per channel.
juce::AudioBuffer<float> resampleBuffer (const juce::AudioBuffer<float>& source, double sourceRate, double targetRate);
