#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's colours. The first three are shared by all of its drawing; the others
// each have one use, named beside them.
inline const juce::Colour inkColour { 0xff111111 };       // texts, dark buttons, boxes
inline const juce::Colour amberColour { 0xffffc400 };     // panel background, accents, voices that are on
inline const juce::Colour whiteColour { 0xffffffff };     // texts on dark, the generate button

inline const juce::Colour errorColour { 0xffb00020 };     // error texts, the no-signal hint, the notice's dot
inline const juce::Colour recordingColour { 0xffe53935 }; // record button while recording, clipping bars, the blinking dot
inline const juce::Colour previewingColour { 0xff2b2b2b };// preview button while previewing
inline const juce::Colour cardColour { 0xff1b1b1b };      // voice-card background
inline const juce::Colour greyTextColour { 0xff8a8a8a };  // secondary texts, unselected segments

// The platform's default sans-serif at the given height, as the editor's own drawing builds
// its fonts. An empty typeface name would match no family on Linux and lose the bold face.
inline juce::Font boldFont (float height)  { return juce::Font (height, juce::Font::bold); }
inline juce::Font plainFont (float height) { return juce::Font (height, juce::Font::plain); }
