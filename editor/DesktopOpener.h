#pragma once

#include <juce_core/juce_core.h>

// Hands a folder or a web address to the desktop: the file manager shows the folder, the
// default browser opens the address. False when the desktop's opener cannot be started.
bool openOnDesktop (const juce::String& folderOrAddress);
