#pragma once

#include <juce_core/juce_core.h>

// Shows a folder in the desktop's file manager.
void openInFileManager (const juce::File& folder);
