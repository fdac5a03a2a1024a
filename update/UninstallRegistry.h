#pragma once

#include <juce_core/juce_core.h>

namespace harmora
{
// The two views of the Windows registry in which an installer may have registered us.
enum class RegistryView
{
    native, // the view of the running process: the 64-bit one
    wow32   // the 32-bit view of a 64-bit machine
};

// The installer's machine-wide uninstall key of this product.
juce::String uninstallKeyPath();

// True when the uninstall key can be opened for reading in that view. Only Windows has a
// registry; elsewhere nothing is registered.
bool uninstallKeyExists (RegistryView view);
}
