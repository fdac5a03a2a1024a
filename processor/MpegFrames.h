#pragma once

#include <juce_core/juce_core.h>

// What an MP3's Layer III frames hold, counted without decoding them.
struct MpegAudioFrames
{
    // Whole frames from the first chain of frames to the end of the data, stepping over
    // bytes between frames as a decoder does; a frame cut off by the end does not count.
    juce::int64 frames = 0;

    // The samples per channel that they decode to, each frame by its own version (1152 for
    // MPEG-1, 576 for MPEG-2 and 2.5), the leading Info or Xing frame none.
    juce::int64 samples = 0;

    // The first frame's version.
    bool mpeg1 = false;

    // The encoder's delay in front of the audio and its padding behind it, when a LAME tag
    // in the Info or Xing frame states them.
    bool statesEncoderGap = false;
    int encoderDelay = 0, encoderPadding = 0;
};

// Reads the stream from its start, in pieces, and takes a short read as the data's end: a
// file that shrinks meanwhile only ends the data sooner. No frames (none counted) when
// the data does not start, after an ID3v2 tag of any size, with frames that chain header to
// header: the framework's MP3 reader takes any bytes in which it finds a frame sync, so
// random bytes named .mp3 would otherwise load as noise.
MpegAudioFrames countMpegAudioFrames (juce::InputStream& stream);
