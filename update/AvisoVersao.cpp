/*
 * Follows the update checker as a change listener: each announcement sets the visibility again
 * from latestVersion and repaints the line. The checker is held by reference and must outlive this
 * component, whose destructor unregisters from it.
 */
#include "update/AvisoVersao.h"

#include "editor/Palette.h"

AvisoVersao::AvisoVersao (harmora::Atualizacao& checkerToFollow) : checker (checkerToFollow)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    checker.addChangeListener (this);
    // An answer may have arrived before this listener was added, and its announcement is not
    // repeated.
    setVisible (checker.latestVersion.isNotEmpty());
}

AvisoVersao::~AvisoVersao()
{
    checker.removeChangeListener (this);
}

void AvisoVersao::mouseEnter (const juce::MouseEvent&)
{
    // The text's opacity depends on the hover state that paint reads.
    repaint();
}

void AvisoVersao::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

// Any release counts, whatever the button and wherever the pointer went after the press.
void AvisoVersao::mouseUp (const juce::MouseEvent&)
{
    if (! checker.openDownloadPage() && onOpenFailed)
        onOpenFailed();
}

void AvisoVersao::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    g.setColour (errorColour);
    // Centres the six-pixel dot: at height 20 it spans 7 to 13.
    g.fillEllipse (0.0f, height * 0.5f - 3.0f, 6.0f, 6.0f);

    g.setColour (inkColour.withAlpha ((juce::uint8) (isMouseOver (false) ? 0xff : 0xbf)));
    g.setFont (boldFont (12.0f));
    g.drawText (text(), juce::Rectangle<float> (10.0f, 0.0f, juce::jmax (0.0f, width - 10.0f), height),
                juce::Justification::centredLeft, true);
}

void AvisoVersao::changeListenerCallback (juce::ChangeBroadcaster*)
{
    setVisible (checker.latestVersion.isNotEmpty());
    repaint();
}

juce::String AvisoVersao::text() const
{
    return juce::String::fromUTF8 (u8"Versão nova ") + checker.latestVersion + ": baixar";
}
