#pragma once

#include <juce_core/juce_core.h>

namespace harmora
{
// "name<extension>" in the folder, or "name (2)<extension>", "name (3)<extension>" ... when
// that is taken.
inline juce::File unusedFile (const juce::File& folder, const juce::String& name, const juce::String& extension)
{
    auto file = folder.getChildFile (name + extension);
    for (int n = 2; file.exists(); ++n)
        file = folder.getChildFile (name + " (" + juce::String (n) + ")" + extension);
    return file;
}
}
