#pragma once

#include <juce_core/juce_core.h>

namespace harmora
{
// The standalone program's settings file, where the framework's standalone application
// keeps it: ~/.config/Harmora.settings here, %APPDATA%\Harmora\Harmora.settings on Windows.
juce::File standaloneSettingsFile();

// The framework reads the settings file with its XML reader (or, for other first bytes, its
// binary one), which can loop forever or read past the end of a damaged one. A file whose
// text is not of the plain shape that the framework writes (the shape a saved state's text
// is checked for, valid UTF-8 without zero bytes, at most 1 MB) is renamed beside itself,
// to "<name> danificado<extension>" or, when that is taken, "<name> danificado (2)<extension>"
// and so on. Returns the
// file it now is, or an empty File when it was not set aside (none there, or a sound one).
juce::File setAsideDamagedSettings (const juce::File& settings);

// What the program tells the user once, after it started with default settings because
// the file was set aside.
juce::String damagedSettingsNotice (const juce::File& setAside);
}
