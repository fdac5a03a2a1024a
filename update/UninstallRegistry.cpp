/*
 * Builds the uninstall key's path from the installer's application id and, on Windows, looks it up
 * in the requested registry view.
 */
#include "update/UninstallRegistry.h"

#include "update/BuildSettings.h"

namespace harmora
{
juce::String uninstallKeyPath()
{
    // An id of {X} gives a key named {X}_is1.
    return "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + installerAppId() + "_is1";
}

#if JUCE_WINDOWS
bool uninstallKeyExists (RegistryView view)
{
    return juce::WindowsRegistry::keyExists (uninstallKeyPath(), view == RegistryView::native ? juce::WindowsRegistry::WoW64_Default
                                                                                               : juce::WindowsRegistry::WoW64_32bit);
}
#else
bool uninstallKeyExists (RegistryView)
{
    return false;
}
#endif
}
