#pragma once

#include "editor/Knob.h"
#include "editor/SegmentedChoice.h"
#include "processor/VoiceTable.h"

#include <memory>

// The control block of one harmony voice: its on/off toggle under the voice's name, its
// volume knob and its voice type. Drawn as a dark card, outlined in amber while on.
class VoiceCard : public juce::Component
{
public:
    // The tree must outlive the card.
    VoiceCard (juce::AudioProcessorValueTreeState& parameters, const VoiceInfo& voice);
    ~VoiceCard() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void onToggleStateChanged();

    juce::TextButton toggle;
    std::unique_ptr<juce::ButtonParameterAttachment> toggleAttachment;
    Knob volumeKnob;
    juce::Label typeLabel;
    SegmentedChoice voiceType;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoiceCard)
};
