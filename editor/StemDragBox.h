#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The strip from which the user drags the rendered stems into the host, as copies.
class StemDragBox : public juce::Component
{
public:
    StemDragBox() = default;
    ~StemDragBox() override;

    void setFiles (const juce::Array<juce::File>& newFiles);

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    juce::Array<juce::File> files;
    // An external drag started here has not ended yet.
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StemDragBox)
};
