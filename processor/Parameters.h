#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Defaults of the float parameters. The audio path also falls back on them, and on the
// voice table's, when a raw value is not a finite number.
constexpr float defaultVolume = 0.7f;
constexpr float defaultHumanize = 0.5f;
constexpr float defaultWidth = 0.7f;
constexpr float defaultMix = 0.5f;

// The twenty automatable parameters, in the order the host sees them.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// Key names, index = pitch class.
juce::StringArray makeKeyNames();

// Value-to-text of the float parameters: "70%". The host's length limit is ignored.
juce::String percentText (float value, int maximumStringLength);

juce::AudioParameterFloatAttributes percentAttributes();

// UTF-8 text as a juce::String; empty for a null pointer.
juce::String stringFromUtf8 (const char* text);
