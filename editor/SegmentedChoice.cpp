/*
 * Shows a parameter as a row of buttons with one segment marked. A click goes through the
 * attachment to the parameter, and the resulting callback marks the button, so host changes and
 * clicks follow the same path.
 */
#include "editor/SegmentedChoice.h"

#include "editor/Palette.h"

#include <algorithm>

SegmentedChoice::SegmentedChoice (juce::RangedAudioParameter* parameter, const juce::StringArray& options)
{
    // Without a parameter the buttons still appear, but clicks do nothing and no segment gets
    // marked.
    if (parameter != nullptr)
        attachment = std::make_unique<juce::ParameterAttachment> (*parameter,
                                                                   [this] (float value) { onParameterChanged (value); });

    for (int i = 0; i < options.size(); ++i)
    {
        auto* button = buttons.add (new juce::TextButton (options[i]));
        // The marked state is the parameter's: a click asks for the change, the
        // parameter's answer marks the button.
        button->setClickingTogglesState (false);
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff2a2a2a));
        button->setColour (juce::TextButton::buttonOnColourId, whiteColour);
        button->setColour (juce::TextButton::textColourOffId, greyTextColour);
        button->setColour (juce::TextButton::textColourOnId, inkColour);
        button->onClick = [this, i] { onSegmentClicked (i); };
        addAndMakeVisible (button);
    }

    // Comes after the loop because the update marks a button at once, and the buttons must exist
    // by then.
    if (attachment != nullptr)
        attachment->sendInitialUpdate();
}

SegmentedChoice::~SegmentedChoice() = default;

// Clears every other segment as well; an index outside the row leaves none marked.
void SegmentedChoice::setSelectedIndex (int index)
{
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setToggleState (i == index, juce::dontSendNotification);
}

// The attachment delivers the value in the parameter's own range, not 0 to 1, so the third choice
// arrives as 2.0 and rounds to index 2.
void SegmentedChoice::onParameterChanged (float value)
{
    setSelectedIndex (juce::roundToInt (value));
}

void SegmentedChoice::onSegmentClicked (int index)
{
    // Sends the begin gesture, the value and the end gesture only when the value changes.
    if (attachment != nullptr)
        attachment->setValueAsCompleteGesture ((float) index);
}

// Equal columns, each button inset by 2 on both sides. Three buttons in 100 get columns of 33 and
// widths of 29, with one pixel unused at the right. The lower bound of 1 avoids dividing by zero
// when there are no options.
void SegmentedChoice::resized()
{
    const int columnWidth = getWidth() / std::max (buttons.size(), 1);
    auto area = getLocalBounds();

    for (auto* button : buttons)
    {
        const auto column = area.removeFromLeft (columnWidth);
        button->setBounds (column.getX() + 2, 0, std::max (column.getWidth() - 4, 0), std::max (getHeight(), 0));
    }
}
