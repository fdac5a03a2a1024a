#pragma once

#include <juce_core/juce_core.h>

// True when the data (after an ID3v2 tag of any size) holds MPEG Layer III frames that
// chain header to header. The framework's MP3 reader takes any bytes in which it can find
// a frame sync, so random bytes named .mp3 would otherwise load as noise.
bool holdsMpegAudioFrames (const void* data, size_t size);

// The Layer III frames that the data holds from its first chain of frames to its end,
// stepping over bytes between frames as a decoder does. A frame cut off by the end of the
// data does not count.
juce::int64 countMpegAudioFrames (const void* data, size_t size);
