#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "update/Atualizacao.h"

// The new-version notice: a red dot and "Versão nova <version>: baixar", visible exactly while
// the update checker knows a newer version; a click opens the download page.
class AvisoVersao : public juce::Component, public juce::ChangeListener
{
public:
    explicit AvisoVersao (harmora::Atualizacao& checker);
    ~AvisoVersao() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // The line it shows for the checker's current version.
    juce::String text() const;

    // Called after a click when the browser could not be started.
    std::function<void()> onOpenFailed;

private:
    harmora::Atualizacao& checker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AvisoVersao)
};
