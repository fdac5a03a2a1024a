#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// A choice parameter as a row of text buttons, one per option; the button of the
// parameter's current value is marked (toggled on), and only the parameter marks it.
class SegmentedChoice : public juce::Component
{
public:
    // The parameter must outlive the control. Without one the row stays unbound: no
    // segment is marked and clicks change nothing.
    SegmentedChoice (juce::RangedAudioParameter* parameter, const juce::StringArray& options);
    ~SegmentedChoice() override;

    // Marks button index alone, without notification; an index outside the buttons
    // leaves all of them unmarked.
    void setSelectedIndex (int index);

    void resized() override;

private:
    void onParameterChanged (float value);
    void onSegmentClicked (int index);

    juce::OwnedArray<juce::TextButton> buttons;
    std::unique_ptr<juce::ParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentedChoice)
};
