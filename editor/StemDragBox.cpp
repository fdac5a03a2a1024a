/*
 * Draws a strip that turns a drag on it into an operating-system drag of the files it holds. The
 * file list given to setFiles decides both the face that paint draws and whether mouseDrag does
 * anything. One flag spans the gap between starting a drag and its completion callback, so a
 * gesture starts one external drag.
 */
#include "editor/StemDragBox.h"

#include "editor/Palette.h"
#include "processor/Parameters.h"

#include <algorithm>

StemDragBox::~StemDragBox() = default;

void StemDragBox::setFiles (const juce::Array<juce::File>& newFiles)
{
    files = newFiles;
    repaint();
}

void StemDragBox::mouseEnter (const juce::MouseEvent&)
{
    // Hover is not stored: paint asks isMouseOver, so a repaint on entering and leaving is enough.
    repaint();
}

void StemDragBox::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void StemDragBox::mouseDrag (const juce::MouseEvent& e)
{
    // Drag events keep arriving while the mouse moves; the flag stops later ones from starting a
    // second drag, and the 5-pixel threshold lets a shaky click pass.
    if (files.isEmpty() || dragging || e.getDistanceFromDragStart() <= 5)
        return;

    juce::StringArray paths;
    for (const auto& file : files)
        paths.add (file.getFullPathName());

    // Set before the call, so a completion that runs before the call returns is not overwritten
    // afterwards.
    dragging = true;

    // The editor may be closed while the system's drag is still open; the completion
    // then finds no box.
    const juce::Component::SafePointer<StemDragBox> box (this);
    const bool started = juce::DragAndDropContainer::performExternalDragDropOfFiles (paths, false, this, [box]
    {
        if (box != nullptr)
            box->dragging = false;
    });

    // A drag that the system refused never completes; without this the box would
    // never offer its stems again.
    if (! started && box != nullptr)
        dragging = false;
}

void StemDragBox::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const juce::Rectangle<float> box (1.0f, 1.0f, (float) std::max (0, w - 2), (float) std::max (0, h - 2));
    const auto textArea = getLocalBounds().toFloat();

    // Strokes a rounded outline as 6-pixel dashes separated by the given gap.
    const auto dashedOutline = [&g] (juce::Rectangle<float> outline, float cornerSize, float thickness, float gap)
    {
        juce::Path rounded;
        rounded.addRoundedRectangle (outline, cornerSize);
        const float dashes[] { 6.0f, gap };
        juce::Path dashed;
        juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createDashedStroke (dashed, rounded, dashes, 2);
        g.fillPath (dashed);
    };

    if (! files.isEmpty())
    {
        g.setColour (isMouseOver() ? inkColour : inkColour.withAlpha ((juce::uint8) 0xe0));
        g.fillRoundedRectangle (box, 8.0f);

        g.setColour (amberColour);
        dashedOutline (box.reduced (3.0f), 6.0f, 1.5f, 4.0f);

        g.setFont (boldFont (14.0f));
        // The count stays plural, one file included.
        g.drawText ("ARRASTE AS STEMS PARA O REAPER  (" + juce::String (files.size()) + " faixas)",
                    textArea, juce::Justification::centred, true);
    }
    else
    {
        g.setColour (inkColour.withAlpha ((juce::uint8) 0x40));
        dashedOutline (box.reduced (2.0f), 8.0f, 1.2f, 5.0f);

        g.setColour (inkColour.withAlpha ((juce::uint8) 0x73));
        g.setFont (boldFont (12.0f));
        g.drawText (stringFromUtf8 (u8"As stems geradas aparecer\u00e3o aqui para arrastar para o Reaper"),
                    textArea, juce::Justification::centred, true);
    }
}
