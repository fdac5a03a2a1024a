/*
 * Builds one voice's controls and ties them to the parameters whose IDs start with the voice's id.
 * The toggle, knob and type row write to the parameter tree through their own bindings, so the
 * card keeps no copy of their values. Its paint reads the toggle's state directly, and a state
 * change merely asks for a repaint.
 */
#include "editor/VoiceCard.h"

#include "editor/Palette.h"
#include "processor/Parameters.h"

#include <algorithm>

namespace
{
// Null when the parameter does not exist: the toggle then switches only itself.
std::unique_ptr<juce::ButtonParameterAttachment> attachToggle (juce::AudioProcessorValueTreeState& parameters,
                                                               const juce::String& parameterId,
                                                               juce::Button& toggle)
{
    if (auto* parameter = parameters.getParameter (parameterId))
        return std::make_unique<juce::ButtonParameterAttachment> (*parameter, toggle, parameters.undoManager);
    return nullptr;
}
} // namespace

// The attachment holds a reference to the toggle, so the toggle has to be declared before it:
// members are built in declaration order and destroyed in reverse.
VoiceCard::VoiceCard (juce::AudioProcessorValueTreeState& parameters, const VoiceInfo& voice)
    : toggle (stringFromUtf8 (voice.name)),
      toggleAttachment (attachToggle (parameters, juce::String (voice.id) + "_on", toggle)),
      volumeKnob (parameters, juce::String (voice.id) + "_vol", "VOLUME", true),
      voiceType (parameters.getParameter (juce::String (voice.id) + "_gender"), { "Nat", "Masc", "Fem" })
{
    // Without this a click would leave the toggle state unchanged, and the attachment would have
    // no new value to pass on.
    toggle.setClickingTogglesState (true);
    toggle.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff333333));
    toggle.setColour (juce::TextButton::buttonOnColourId, amberColour);
    toggle.setColour (juce::TextButton::textColourOffId, whiteColour);
    toggle.setColour (juce::TextButton::textColourOnId, inkColour);
    toggle.onStateChange = [this] { onToggleStateChanged(); };

    typeLabel.setText ("TIPO DE VOZ", juce::dontSendNotification);
    typeLabel.setFont (boldFont (11.0f));
    typeLabel.setJustificationType (juce::Justification::centred);
    typeLabel.setColour (juce::Label::textColourId, greyTextColour);

    addAndMakeVisible (toggle);
    addAndMakeVisible (volumeKnob);
    addAndMakeVisible (typeLabel);
    addAndMakeVisible (voiceType);
}

VoiceCard::~VoiceCard() = default;

void VoiceCard::onToggleStateChanged()
{
    // The outline follows the voice's state, whoever switched it.
    repaint();
}

void VoiceCard::paint (juce::Graphics& g)
{
    // The 1-pixel inset leaves room for the outer half of the 2-pixel outline.
    const juce::Rectangle<float> card (1.0f, 1.0f, (float) std::max (0, getWidth() - 2), (float) std::max (0, getHeight() - 2));
    g.setColour (cardColour);
    g.fillRoundedRectangle (card, 14.0f);

    if (toggle.getToggleState())
    {
        g.setColour (amberColour.withAlpha ((juce::uint8) 0xe6));
        g.drawRoundedRectangle (card, 14.0f, 2.0f);
    }
}

void VoiceCard::resized()
{
    // Fixed rows are cut off first and the knob gets what remains, up to 92 pixels square. A card
    // 180 high leaves 160 after the margins and 82 after the rows, so the knob shrinks to 82.
    auto area = getLocalBounds().reduced (10);

    toggle.setBounds (area.removeFromTop (32));
    area.removeFromTop (4);
    voiceType.setBounds (area.removeFromBottom (26));
    typeLabel.setBounds (area.removeFromBottom (16));
    volumeKnob.setBounds (area.withSizeKeepingCentre (std::min (92, area.getWidth()), std::min (92, area.getHeight())));
}
