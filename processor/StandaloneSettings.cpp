/*
 * Finds the standalone program's settings file, checks its raw bytes without parsing them, and
 * moves a file that does not pass out of the way under another name. The notice then tells the
 * user where the old settings went.
 */
#include "processor/StandaloneSettings.h"

#include "processor/Parameters.h"
#include "processor/StateTextGrammar.h"
#include "processor/UnusedFile.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstring>

namespace harmora
{
namespace
{
// The framework's file here holds a few device settings and one saved state of a few KB.
constexpr juce::int64 largestSettingsBytes = 1024 * 1024;

bool hasTheFrameworksShape (const juce::File& settings)
{
    if (settings.getSize() > largestSettingsBytes)
        return false;

    juce::MemoryBlock bytes;
    // The size is checked again on the bytes actually read, as the file can grow after the first
    // check. A file that cannot be read counts as damaged.
    if (! settings.loadFileAsData (bytes) || bytes.getSize() > (size_t) largestSettingsBytes)
        return false;

    const auto* text = static_cast<const char*> (bytes.getData());
    const auto length = (int) bytes.getSize();
    // An empty file is refused, and so is one with a zero byte anywhere, because text handling
    // would stop there and leave the rest unchecked.
    return length > 0 && strnlen (text, (size_t) length) == (size_t) length
           && juce::CharPointer_UTF8::isValidString (text, length)
           && hasPlainStateXmlShape (text, length);
}
}

juce::File standaloneSettingsFile()
{
    // The options with which the framework's standalone application opens it.
    juce::PropertiesFile::Options options;
    options.applicationName = JucePlugin_Name;
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
   #if JUCE_LINUX || JUCE_BSD
    options.folderName = "~/.config";
   #endif
    return options.getDefaultFile();
}

juce::File setAsideDamagedSettings (const juce::File& settings)
{
    if (! settings.existsAsFile() || hasTheFrameworksShape (settings))
        return {};

    const auto aside = unusedFile (settings.getParentDirectory(), settings.getFileNameWithoutExtension() + " danificado",
                                   settings.getFileExtension());
    // An empty File means either that nothing needed moving or that the move failed.
    return settings.moveFileTo (aside) ? aside : juce::File();
}

juce::String damagedSettingsNotice (const juce::File& setAside)
{
    // Expects the file that was moved: an empty File would leave nothing between the quotes.
    return stringFromUtf8 ("O arquivo de configurações estava danificado e foi guardado como \"") + setAside.getFileName()
           + stringFromUtf8 ("\". O Harmora começou com as configurações padrão.");
}
}
