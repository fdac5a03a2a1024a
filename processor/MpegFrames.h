#pragma once

#include <juce_core/juce_core.h>

// Both read the stream from its start, in pieces, and take a short read as the data's end:
// a file that shrinks meanwhile only ends the data sooner.

// True when the data (after an ID3v2 tag of any size) holds MPEG Layer III frames that
// chain header to header. The framework's MP3 reader takes any bytes in which it can find
// a frame sync, so random bytes named .mp3 would otherwise load as noise.
bool holdsMpegAudioFrames (juce::InputStream& stream);

// The Layer III frames that the data holds from its first chain of frames to its end,
// stepping over bytes between frames as a decoder does. A frame cut off by the end of the
// data does not count.
juce::int64 countMpegAudioFrames (juce::InputStream& stream);
