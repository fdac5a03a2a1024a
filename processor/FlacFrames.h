#pragma once

#include <juce_core/juce_core.h>

// The samples per channel that the FLAC stream's frames hold, counted frame by frame
// without decoding them; -1 when the stream cannot be opened as FLAC. The framework's
// reader trusts the length in the stream's header and pads a stream that holds fewer
// samples with silence.
juce::int64 countFlacSamples (juce::InputStream& stream);
