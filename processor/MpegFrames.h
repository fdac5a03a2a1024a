#pragma once

#include <juce_core/juce_core.h>

// True when the data (after an ID3v2 tag) holds MPEG Layer III frames that chain
// header to header. The framework's MP3 reader takes any bytes in which it can find a
// frame sync, so random bytes named .mp3 would otherwise load as noise.
bool holdsMpegAudioFrames (const juce::MemoryBlock& data);
