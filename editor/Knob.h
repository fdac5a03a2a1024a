#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// A float parameter as a rotary slider with a caption under it; from the press to the
// release of the mouse the caption gives way to the parameter's value text.
class Knob : public juce::Component
{
public:
    // darkStyle: the voice cards' look on their dark background; otherwise the panel's
    // on amber. The tree must outlive the knob; a missing parameter leaves it unbound.
    Knob (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterId,
          const juce::String& caption, bool darkStyle);
    ~Knob() override;

    void resized() override;

private:
    void showValueOnDragStart();
    void showValueWhileDragging();
    void restoreNameOnDragEnd();

    juce::Slider slider;
    juce::Label label;
    juce::String caption;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
