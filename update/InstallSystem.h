#pragma once

#include <juce_core/juce_core.h>

#include "update/UninstallRegistry.h"

namespace harmora
{
// Where the download-page rule meets the machine: the folder of the running module, the
// installer's registration and the default web browser. Tests put their own in place.
class InstallSystem
{
public:
    virtual ~InstallSystem() = default;

    // The folder that holds the file of the running module (the program, or the plug-in).
    virtual juce::File moduleFolder() const;
    virtual bool uninstallKeyExists (RegistryView view) const;
    // False when the browser's opener could not be started.
    virtual bool openInBrowser (const juce::String& address) const;

    // The one in use: the real machine, unless a ScopedInstallSystem has put another in place.
    static const InstallSystem& current();
};

// Puts another InstallSystem in place for its own lifetime. Message thread only.
class ScopedInstallSystem
{
public:
    explicit ScopedInstallSystem (const InstallSystem& replacement);
    ~ScopedInstallSystem();

    ScopedInstallSystem (const ScopedInstallSystem&) = delete;
    ScopedInstallSystem& operator= (const ScopedInstallSystem&) = delete;

private:
    const InstallSystem* previous;
};
}
