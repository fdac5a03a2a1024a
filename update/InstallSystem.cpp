#include "update/InstallSystem.h"

namespace harmora
{
namespace
{
const InstallSystem* replacement = nullptr;
}

juce::File InstallSystem::moduleFolder() const
{
    // The framework resolves this from the module that holds the running code, so inside a
    // host it is the plug-in's own file.
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
}

bool InstallSystem::uninstallKeyExists (RegistryView view) const
{
    return harmora::uninstallKeyExists (view);
}

void InstallSystem::openInBrowser (const juce::String& address) const
{
   #if JUCE_LINUX || JUCE_BSD
    // The framework's launcher hands the address to a shell, which would run whatever a
    // reported address carries in "$(...)" or quotes; the opener gets it as one argument.
    juce::ChildProcess opener;
    opener.start (juce::StringArray { "xdg-open", address }, 0);
   #else
    juce::URL (address).launchInDefaultBrowser();
   #endif
}

const InstallSystem& InstallSystem::current()
{
    static const InstallSystem machine;
    return replacement != nullptr ? *replacement : machine;
}

ScopedInstallSystem::ScopedInstallSystem (const InstallSystem& newOne) : previous (replacement)
{
    replacement = &newOne;
}

ScopedInstallSystem::~ScopedInstallSystem()
{
    replacement = previous;
}
}
