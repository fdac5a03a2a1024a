#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <vector>

// Where Debian's alsa-utils installs its recordings of a spoken voice.
inline constexpr const char* recordedVoiceFolder = "/usr/share/sounds/alsa";

// Those recordings but the noise, in name order; empty when alsa-utils is missing.
std::vector<juce::File> recordedVoiceFiles();

// Writes a phrase sung on held vowels by espeak-ng, with its intonation flattened, as a WAV
// file (made at run time: no audio is kept in the tree). False when espeak-ng is missing.
bool writeSungPhrase (const juce::File& wav);

// The benchmarks' real voice, mono at 48 kHz: the recordings, then the sung phrase.
// Empty, with the reason in `missing`, when either cannot be had.
const juce::AudioBuffer<float>& realVoice (juce::String& missing);

// The real voice repeated to the given length, on every channel.
juce::AudioBuffer<float> realVoiceFor (int length, int channels);

// Where a missing voice sends the reader.
inline constexpr const char* realVoiceNeeds = "needs alsa-utils and espeak-ng (scripts/setup.sh)";
