/*
 * Joins a slider to a parameter and lets one label serve as both caption and value display. The
 * attachment carries values between slider and parameter, while the three drag callbacks only
 * change the label's text.
 */
#include "editor/Knob.h"

#include "editor/Palette.h"

#include <algorithm>

Knob::Knob (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterId,
            const juce::String& captionText, bool darkStyle)
    : caption (captionText)
{
    // The attachment also gives the slider the parameter's range and text conversion, which
    // getTextFromValue() uses below. It is declared after the slider, so it is destroyed first and
    // can still detach from it.
    if (auto* parameter = parameters.getParameter (parameterId))
        attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, parameters.undoManager);

    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    slider.setColour (juce::Slider::rotarySliderFillColourId, darkStyle ? amberColour : inkColour);
    slider.setColour (juce::Slider::rotarySliderOutlineColourId,
                      darkStyle ? juce::Colour (0xff333333) : inkColour.withAlpha ((juce::uint8) 0x2e));
    slider.setColour (juce::Slider::thumbColourId, darkStyle ? juce::Colour (0xff2a2a2a) : whiteColour);

    label.setText (caption, juce::dontSendNotification);
    label.setFont (boldFont (13.0f));
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, darkStyle ? whiteColour : inkColour);

    // The attachment listens to the slider separately, so these callbacks do not displace it.
    slider.onDragStart = [this] { showValueOnDragStart(); };
    slider.onValueChange = [this] { showValueWhileDragging(); };
    slider.onDragEnd = [this] { restoreNameOnDragEnd(); };

    addAndMakeVisible (slider);
    addAndMakeVisible (label);
}

Knob::~Knob() = default;

// Needed besides the change callback, because a press that has not yet moved the value reports no
// change.
void Knob::showValueOnDragStart()
{
    label.setText (slider.getTextFromValue (slider.getValue()), juce::dontSendNotification);
}

void Knob::showValueWhileDragging()
{
    // Host automation moves the value too; only the user's drag shows it.
    if (slider.isMouseButtonDown())
        label.setText (slider.getTextFromValue (slider.getValue()), juce::dontSendNotification);
}

void Knob::restoreNameOnDragEnd()
{
    label.setText (caption, juce::dontSendNotification);
}

// The label is served first: a height of 66 gives it 18 and the slider 48, while at 18 or less the
// slider gets no height.
void Knob::resized()
{
    const int w = getWidth(), h = getHeight();
    const int labelHeight = std::min (h, 18);
    label.setBounds (0, h - labelHeight, w, labelHeight);
    slider.setBounds (0, 0, w, h - labelHeight);
}
