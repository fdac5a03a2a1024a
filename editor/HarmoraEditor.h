#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/HarmoraLookAndFeel.h"
#include "editor/HarmoraPanel.h"

class HarmoraProcessor;

// The plug-in window: holds the panel, laid out once at 840 x 570, and scales it as a
// whole to fit the window, centred on the panel's background colour.
class HarmoraEditor : public juce::AudioProcessorEditor
{
public:
    // Opens at a size chosen from the desktop's primary display.
    explicit HarmoraEditor (HarmoraProcessor& processor);
    // Opens at a size chosen from the given display; null when there is none.
    HarmoraEditor (HarmoraProcessor& processor, const juce::Displays::Display* primaryDisplay);
    ~HarmoraEditor() override;

    // Fills the margins that a window off the panel's ratio leaves around it.
    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int designWidth = 840;
    static constexpr int designHeight = 570;

private:
    // Declared before the panel so that it outlives every control drawn through it.
    HarmoraLookAndFeel lookAndFeel;
    HarmoraPanel panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HarmoraEditor)
};
