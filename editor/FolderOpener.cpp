#include "editor/FolderOpener.h"

void openInFileManager (const juce::File& folder)
{
   #if JUCE_LINUX || JUCE_BSD
    // The framework's own opener runs "xdg-open <path>" through /bin/sh here, where a
    // folder named after a take such as "$(...)" would run as a command. The desktop's
    // opener gets the path as one argument instead, with no shell between.
    static juce::ChildProcess opener;
    opener.isRunning(); // reaps the previous opener once it has ended
    opener.start (juce::StringArray { "xdg-open", folder.getFullPathName() }, 0);
   #else
    folder.startAsProcess();
   #endif
}
