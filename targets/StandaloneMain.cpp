// The standalone program's entry point: the framework's own, after one check. Its
// application opens the settings file while it makes its window, and a damaged file would
// stop it there, so the file is looked at first.

#include <juce_gui_basics/juce_gui_basics.h>

#include "processor/StandaloneSettings.h"

// The framework's standalone application, defined by its standalone wrapper.
juce::JUCEApplicationBase* juce_CreateApplication();

namespace
{
juce::JUCEApplicationBase* createApplication()
{
    // The framework's libraries, and its message manager, are up by now.
    const auto setAside = harmora::setAsideDamagedSettings (harmora::standaloneSettingsFile());
    if (setAside != juce::File())
        juce::MessageManager::callAsync ([setAside]
        {
            juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                              .withIconType (juce::MessageBoxIconType::WarningIcon)
                                              .withTitle (juce::String::fromUTF8 ("Configurações danificadas"))
                                              .withMessage (harmora::damagedSettingsNotice (setAside))
                                              .withButton ("OK"),
                                          nullptr);
        });

    return juce_CreateApplication();
}
}

extern "C" JUCE_MAIN_FUNCTION
{
    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (JUCE_MAIN_FUNCTION_ARGS);
}
