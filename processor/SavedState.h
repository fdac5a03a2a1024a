#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The XML of state data in the framework's binary form ("VC2!", length, text), or null
// when the data is not in that form or its text is one that the framework's XML parser
// cannot be trusted with: invalid UTF-8, far larger than any state this processor
// writes, or XML of any other shape than a saved state's. Such text can make the parser
// loop forever or read past its end, so it never reaches it.
std::unique_ptr<juce::XmlElement> readSavedStateXml (const void* data, int sizeInBytes);

// The parameter tree that restoring a saved state's XML sets: one "PARAM" element per
// parameter, in the order of the processor's own tree, with its id and its value as a
// number. That is all that the processor writes, so nothing else of a damaged state is kept
// and written again. A parameter takes the value of the last element whose "id" names it,
// as the framework reads a tree (of a repeated attribute, the first), clamped to its range;
// one that no element names, or whose value is missing or no finite number, takes its default.
juce::ValueTree parameterTreeFromSavedXml (const juce::XmlElement& xml, juce::AudioProcessorValueTreeState& parameters);
