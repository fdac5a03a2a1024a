#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The twenty automatable parameters, in the order the host sees them.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// Key names, index = pitch class.
juce::StringArray makeKeyNames();

// Value-to-text of the float parameters: "70%". The host's length limit is ignored.
juce::String percentText (float value, int maximumStringLength);

juce::AudioParameterFloatAttributes percentAttributes();

// UTF-8 text as a juce::String; empty for a null pointer.
juce::String stringFromUtf8 (const char* text);
