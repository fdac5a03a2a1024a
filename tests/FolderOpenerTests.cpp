/*
 * Calls openInFileManager on a folder whose name holds shell commands and checks that the
 * desktop's opener receives the path whole. StandInOpener changes the PATH of the whole process
 * for as long as it lives, and waitForArguments polls for the script's file because the opener
 * runs as a separate process.
 */
#include <gtest/gtest.h>

#include "editor/FolderOpener.h"
#include "tests/support/AudioFiles.h"

#include <cstdlib>

namespace
{
// Puts a stand-in for the desktop's opener first on the PATH; it writes its arguments,
// one per line, into a file beside it.
class StandInOpener
{
public:
    StandInOpener()
    {
        const auto script = scratch.file ("xdg-open");
        // Renaming a finished .part file keeps the polling reader from catching half a list.
        script.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + arguments.getFullPathName() + ".part\"\n"
                                "mv \"" + arguments.getFullPathName() + ".part\" \"" + arguments.getFullPathName() + "\"\n",
                                false, false, "\n");
        script.setExecutePermission (true);

        previousPath = juce::String::fromUTF8 (std::getenv ("PATH"));
        setenv ("PATH", (scratch.folder.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
    }

    ~StandInOpener() { setenv ("PATH", previousPath.toRawUTF8(), 1); }

    juce::StringArray waitForArguments() const
    {
        // Gives up after 500 waits of 10 ms, five seconds, and the list then comes back empty.
        for (int i = 0; i < 500 && ! arguments.existsAsFile(); ++i)
            juce::Thread::sleep (10);

        juce::StringArray lines;
        arguments.readLines (lines);
        lines.removeEmptyStrings();
        return lines;
    }

    // Has to stay above arguments, whose initialiser uses it.
    ScratchFolder scratch;
    const juce::File arguments { scratch.file ("arguments.txt") };

private:
    juce::String previousPath;
};
}

TEST (FolderOpener, HandsTheFolderToTheDesktopsOpenerAsOneArgumentThatNoShellReads)
{
    StandInOpener opener;
    ScratchFolder stems;
    const auto marker = opener.scratch.file ("ran");
    // Either command would create "ran" if a shell expanded the name, and the spaces would split
    // an unquoted path into several arguments.
    const auto folder = stems.file ("voz $(touch " + marker.getFullPathName() + ") `touch " + marker.getFullPathName() + "` - 2026");
    ASSERT_TRUE (folder.createDirectory());

    openInFileManager (folder);

    EXPECT_EQ (opener.waitForArguments(), juce::StringArray (folder.getFullPathName()));
    EXPECT_FALSE (marker.exists());
}
