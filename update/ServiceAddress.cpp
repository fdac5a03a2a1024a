#include "update/ServiceAddress.h"

#include "processor/UserFolders.h"
#include "update/BuildSettings.h"

namespace harmora
{
juce::String serviceBaseUrl()
{
    const auto file = UserFolders::current().applicationData
                          .getChildFile ("Harmora")
                          .getChildFile ("servidor.txt");
    if (! file.existsAsFile())
        return builtInServiceUrl();

    // Trimming the whole text first skips blank lines before the first line of text; the
    // second trim takes a Windows line end off that line.
    const auto text = file.loadFileAsString().trim();
    const auto newline = text.indexOfChar ('\n');
    const auto line = (newline < 0 ? text : text.substring (0, newline)).trim();

    return line.startsWith ("http") ? line.trimCharactersAtEnd ("/") : builtInServiceUrl();
}
}
