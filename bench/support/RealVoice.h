#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The benchmarks' real voice, mono at 48 kHz: Debian's alsa-utils recordings of a spoken
// voice, read where they are installed, then a phrase sung by espeak-ng, made at run time.
// Empty, with the reason in `missing`, when either cannot be had.
const juce::AudioBuffer<float>& realVoice (juce::String& missing);

// The real voice repeated to the given length, on every channel.
juce::AudioBuffer<float> realVoiceFor (int length, int channels);

// Where a missing voice sends the reader.
inline constexpr const char* realVoiceNeeds = "needs alsa-utils and espeak-ng (scripts/setup.sh)";
