#include "editor/HarmoraEditor.h"

#include "editor/Palette.h"
#include "processor/HarmoraProcessor.h"

namespace
{
// The window opens at 85 % of the usable height of the main display, never larger than
// the design and never smaller than 0.6 of it.
double initialScale (const juce::Displays::Display* primaryDisplay)
{
    if (primaryDisplay == nullptr)
        return 1.0;

    const double scale = primaryDisplay->userArea.getHeight() * 0.85 / HarmoraEditor::designHeight;
    return scale < 0.6 ? 0.6 : juce::jmin (scale, 1.0);
}
}

HarmoraEditor::HarmoraEditor (HarmoraProcessor& p)
    : HarmoraEditor (p, juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
{
}

HarmoraEditor::HarmoraEditor (HarmoraProcessor& p, const juce::Displays::Display* primaryDisplay)
    : juce::AudioProcessorEditor (p), panel (p)
{
    // Installed after the panel exists, so the change reaches all of its controls.
    setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (panel);
    panel.setSize (designWidth, designHeight);

    setResizable (true, true);
    setResizeLimits (designWidth * 6 / 10, designHeight * 6 / 10, designWidth * 2, designHeight * 2);
    getConstrainer()->setFixedAspectRatio ((double) designWidth / (double) designHeight);

    // Set directly, not through the constrainer: the truncated size may miss the ratio a little.
    const double scale = initialScale (primaryDisplay);
    setSize ((int) (designWidth * scale), (int) (designHeight * scale));
}

HarmoraEditor::~HarmoraEditor()
{
    // Taken off while the panel still exists, so no control refers to it when it goes.
    setLookAndFeel (nullptr);
}

void HarmoraEditor::paint (juce::Graphics& g)
{
    g.fillAll (amberColour);
}

void HarmoraEditor::resized()
{
    // Some hosts size the window freely, ignoring the ratio and the limits: the smaller
    // ratio keeps the whole panel in view. Whole-pixel margins keep its edges crisp.
    const float scale = juce::jmin ((float) getWidth() / (float) designWidth, (float) getHeight() / (float) designHeight);
    const auto marginX = (float) juce::roundToInt (((float) getWidth() - designWidth * scale) * 0.5f);
    const auto marginY = (float) juce::roundToInt (((float) getHeight() - designHeight * scale) * 0.5f);
    panel.setTransform (juce::AffineTransform::scale (scale).translated (marginX, marginY));
}
