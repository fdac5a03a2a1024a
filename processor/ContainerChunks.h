#pragma once

#include <juce_core/juce_core.h>

// False when a RIFF (WAV) or FORM (AIFF) file holds a metadata chunk that the framework's
// readers take whole, and that declares more bytes than the file has; true for every other
// file. The readers allocate and walk such a chunk by its declared size while they open the
// file, so a few hundred bytes could make them take gigabytes and minutes.
bool chunksFitInFile (juce::InputStream& stream);
