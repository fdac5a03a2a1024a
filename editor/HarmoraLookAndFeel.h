#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's one look-and-feel: flat rounded buttons and boxes with bold texts, and a
// rotary knob drawn as a thick arc with a disc and a dot. Everything it does not
// override keeps the framework's drawing.
class HarmoraLookAndFeel : public juce::LookAndFeel_V4
{
public:
    HarmoraLookAndFeel();
    ~HarmoraLookAndFeel() override;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;

    juce::Font getPopupMenuFont() override;

    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
};
