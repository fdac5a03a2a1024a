#pragma once

#include <juce_core/juce_core.h>

namespace harmora
{
// Values that the build supplies (see the README): the update service's built-in base URL,
// without a trailing "/", and the installer's application id, a GUID in braces.
juce::String builtInServiceUrl();
juce::String installerAppId();
}
