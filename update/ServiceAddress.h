#pragma once

#include <juce_core/juce_core.h>

namespace harmora
{
// The update service's base URL, without a trailing "/": the first line of text of
// servidor.txt in the user's application-data folder when it begins with "http", otherwise
// the built-in one.
juce::String serviceBaseUrl();
}
