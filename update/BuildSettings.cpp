/*
 * Turns two build macros into strings, stripping the URL's trailing slashes.
 */
#include "update/BuildSettings.h"

namespace harmora
{
juce::String builtInServiceUrl()
{
    return juce::String (HARMORA_UPDATE_SERVICE_URL).trimCharactersAtEnd ("/");
}

juce::String installerAppId()
{
    return HARMORA_INSTALLER_APP_ID;
}
}
