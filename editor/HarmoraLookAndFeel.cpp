/*
 * Draws buttons, combo boxes and rotary sliders as flat rounded shapes and picks their fonts. The
 * constructor registers palette colours for combo boxes and pop-up menus, and the drawing methods
 * read colours back through findColour, so a colour set on a control itself takes precedence. The
 * methods keep no state between calls, which lets one instance serve many controls.
 */
#include "editor/HarmoraLookAndFeel.h"

#include "editor/Palette.h"

#include <algorithm>
#include <cmath>

// Button and slider colours are not registered here: they come from the control or from the base
// class's defaults.
HarmoraLookAndFeel::HarmoraLookAndFeel()
{
    setColour (juce::ComboBox::backgroundColourId, inkColour);
    setColour (juce::ComboBox::textColourId, whiteColour);
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00000000));
    setColour (juce::ComboBox::arrowColourId, amberColour);
    setColour (juce::PopupMenu::backgroundColourId, inkColour);
    setColour (juce::PopupMenu::textColourId, whiteColour);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, amberColour);
    setColour (juce::PopupMenu::highlightedTextColourId, inkColour);
}

HarmoraLookAndFeel::~HarmoraLookAndFeel() = default;

void HarmoraLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The framework passes the off colour also for a toggled-on button; the on colour is
    // read here so that marked segments and switched-on voices show it.
    auto colour = button.findColour (button.getToggleState() ? juce::TextButton::buttonOnColourId
                                                             : juce::TextButton::buttonColourId);
    // The two adjustments can add up: a button held down under the mouse is first brightened, then
    // darkened.
    if (shouldDrawButtonAsHighlighted)
        colour = colour.brighter (0.08f);
    if (shouldDrawButtonAsDown)
        colour = colour.darker (0.1f);

    g.setColour (colour);
    // The shape is inset by one pixel on each side, and the clamp keeps its size from going
    // negative on a button narrower or lower than two pixels.
    g.fillRoundedRectangle (1.0f, 1.0f,
                            (float) std::max (0, button.getWidth() - 2),
                            (float) std::max (0, button.getHeight() - 2),
                            8.0f);
}

juce::Font HarmoraLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The text grows with the button up to a cap: a height of 25 gives 12, and from about 31
    // upwards it stays at 15.
    return boldFont (std::min ((float) buttonHeight * 0.48f, 15.0f));
}

juce::Font HarmoraLookAndFeel::getPopupMenuFont()
{
    return plainFont (15.0f);
}

void HarmoraLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                       juce::ComboBox& box)
{
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 8.0f);

    const auto w = (float) width;
    const auto midY = (float) height * 0.5f;
    juce::Path arrow;
    // A downward triangle placed from the right edge, so it keeps its distance there at any width.
    // In a 100 x 30 box its top corners are (77, 12) and (87, 12) and its tip is (82, 19).
    arrow.addTriangle (w - 23.0f, midY - 3.0f, w - 13.0f, midY - 3.0f, w - 18.0f, midY + 4.0f);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId));
    g.fillPath (arrow);
}

juce::Font HarmoraLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return boldFont (15.0f);
}

void HarmoraLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                           float sliderPosProportional, float rotaryStartAngle,
                                           float rotaryEndAngle, juce::Slider& slider)
{
    // The stroke is centred on this radius and reaches 2.5 further out, so the margin of 5 keeps
    // it within the bounds: a 60 x 60 area gives 25, with the outer edge at 27.5 of the available
    // 30.
    const float radius = (float) std::min (width, height) * 0.5f - 5.0f;
    const float cx = (float) x + (float) width * 0.5f;
    const float cy = (float) y + (float) height * 0.5f;
    const float angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    const juce::PathStrokeType stroke (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (cx, cy, radius, radius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (slider.findColour (juce::Slider::rotarySliderOutlineColourId));
    g.strokePath (track, stroke);

    juce::Path value;
    // Same centre and radius as the track, so it covers the track up to the current angle and must
    // be drawn after it.
    value.addCentredArc (cx, cy, radius, radius, 0.0f, rotaryStartAngle, angle, true);
    g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId));
    g.strokePath (value, stroke);

    // At zero the value is a dot where the track begins; the framework's stroke draws no
    // caps on a path of zero length, so the cap is filled here.
    if (angle == rotaryStartAngle)
    {
        // Angles run clockwise from twelve o'clock, hence sine for x and a subtracted cosine for
        // y, as y grows downwards.
        const float capX = cx + std::sin (angle) * radius, capY = cy - std::cos (angle) * radius;
        // The diameter of 5 equals the stroke's thickness, so the dot matches the rounded end of a
        // longer arc.
        g.fillEllipse (capX - 2.5f, capY - 2.5f, 5.0f, 5.0f);
    }

    // Leaves a gap inside the ring: with a radius of 25 the disc gets 16, while the ring's inner
    // edge lies at 22.5.
    const float discRadius = radius - 5.0f - 4.0f;
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillEllipse (cx - discRadius, cy - discRadius, 2.0f * discRadius, 2.0f * discRadius);

    // The pointer dot turns with the value and stays on the disc: for a disc radius of 16 its
    // centre is 10.4 out and its edge reaches 13.9.
    const float dotDistance = discRadius * 0.65f;
    g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId));
    g.fillEllipse (cx + std::sin (angle) * dotDistance - 3.5f, cy - std::cos (angle) * dotDistance - 3.5f, 7.0f, 7.0f);
}
