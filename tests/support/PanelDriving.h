#pragma once

#include <gtest/gtest.h>

#include "editor/HarmoraPanel.h"
#include "processor/HarmoraProcessor.h"
#include "tests/support/ProcessorDriving.h"
#include "tests/support/WrittenFiles.h"

#include <memory>

// Created the way the framework's wrappers create it (the wrapper type is set first),
// stereo in and out, and prepared as a running device at 48 kHz would prepare it.
inline std::unique_ptr<HarmoraProcessor> makePreparedProcessor (juce::AudioProcessor::WrapperType type)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto processor = std::make_unique<HarmoraProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor->setBusesLayout (layout));
    processor->prepareToPlay (48000.0, 512);
    return processor;
}

// Plays the role of the audio device: blocks of 480 samples (10 ms) of a constant input.
inline void pushBlocks (HarmoraProcessor& processor, int blocks, float level = 0.0f)
{
    juce::AudioBuffer<float> block (2, 480);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (block.getWritePointer (c), level, block.getNumSamples());
        processor.processBlock (block, midi);
    }
}

// The panel's controls, found the way a user finds them: by what they show.
struct PanelControls
{
    explicit PanelControls (juce::Component& panel)
    {
        for (auto* child : panel.getChildren())
        {
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                buttons.set (button->getButtonText(), button);
            else if (auto* label = dynamic_cast<juce::Label*> (child))
                status = label;
            else if (auto* view = dynamic_cast<WaveformView*> (child))
                waveform = view;
            else if (auto* box = dynamic_cast<StemDragBox*> (child))
                stemBox = box;
        }
    }

    juce::TextButton& button (const juce::String& initialText) const
    {
        auto* found = buttons[initialText];
        EXPECT_NE (found, nullptr) << initialText;
        return *found;
    }

    juce::String statusText() const { return status->getText(); }
    juce::Colour statusColour() const { return status->findColour (juce::Label::textColourId); }

    juce::HashMap<juce::String, juce::TextButton*> buttons;
    juce::Label* status = nullptr;
    WaveformView* waveform = nullptr;
    StemDragBox* stemBox = nullptr;
};

// The colour of one pixel of a component as it paints itself.
inline juce::Colour pixelOf (juce::Component& component, int x, int y)
{
    return component.createComponentSnapshot (component.getLocalBounds(), false).getPixelAt (x, y);
}

// Whether the stem box shows files: filled, rather than a dashed outline on the panel.
inline bool stemBoxShowsFiles (StemDragBox& box)
{
    return pixelOf (box, 12, box.getHeight() / 2).getAlpha() > 0xc0;
}

// Records which areas of a component are asked to repaint, and lets nothing through.
struct RepaintRecorder : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { areas.add ({ 0, 0, 1 << 20, 1 << 20 }); return false; }
    bool invalidate (const juce::Rectangle<int>& area) override { areas.add (area); return false; }
    void releaseResources() override {}

    juce::Array<juce::Rectangle<int>> areas;
};
