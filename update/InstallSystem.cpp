#include "update/InstallSystem.h"

#include "editor/DesktopOpener.h"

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

bool InstallSystem::openInBrowser (const juce::String& address) const
{
    return openOnDesktop (address);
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
