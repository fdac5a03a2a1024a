/*
 * Launches real child processes through openOnDesktop and InstallSystem::openInBrowser, with a
 * shell script named xdg-open standing first on the PATH in place of the desktop's own. The script
 * records its arguments in a file, which the tests wait for, compare and delete before the next
 * launch. A scan of /proc then counts launched children that remain. PATH belongs to the whole
 * process, so scoped objects change it and put it back when a test ends.
 */
#include <gtest/gtest.h>

#include "editor/DesktopOpener.h"
#include "tests/support/AudioFiles.h"
#include "update/InstallSystem.h"

#include <cstdlib>
#include <unistd.h>

namespace
{
// Sets the PATH for its own lifetime.
class ScopedPath
{
public:
    explicit ScopedPath (const juce::String& path) : previousPath (juce::String::fromUTF8 (std::getenv ("PATH")))
    {
        setenv ("PATH", path.toRawUTF8(), 1);
    }

    ~ScopedPath() { setenv ("PATH", previousPath.toRawUTF8(), 1); }

    const juce::String previousPath;
};

// Puts a stand-in for the desktop's opener first on the PATH; it writes its arguments,
// one per line, into a file beside it.
class StandInOpener
{
public:
    StandInOpener()
    {
        const auto script = scratch.file ("xdg-open");
        // The arguments go to a .part file that mv then renames, because the waiting side checks
        // only that the final file exists and could otherwise read half of it.
        script.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + arguments.getFullPathName() + ".part\"\n"
                                "mv \"" + arguments.getFullPathName() + ".part\" \"" + arguments.getFullPathName() + "\"\n",
                                false, false, "\n");
        script.setExecutePermission (true);
    }

    // Polls for up to 5 s (500 times 10 ms) and returns an empty array if nothing was written.
    // Deleting the file makes the next call wait for its own launch.
    juce::StringArray waitForArguments() const
    {
        for (int i = 0; i < 500 && ! arguments.existsAsFile(); ++i)
            juce::Thread::sleep (10);

        juce::StringArray lines;
        arguments.readLines (lines);
        lines.removeEmptyStrings();
        arguments.deleteFile();
        return lines;
    }

    // Declared before arguments and path, whose initialisers use it; destruction runs in reverse,
    // so PATH is restored before this folder object goes.
    ScratchFolder scratch;
    const juce::File arguments { scratch.file ("arguments.txt") };

private:
    // The old PATH stays behind the folder because the script itself needs to find mv.
    ScopedPath path { scratch.folder.getFullPathName() + ":" + juce::String::fromUTF8 (std::getenv ("PATH")) };
};

// The children of this process that run, or ran and were not reaped, the named program.
int childrenNamed (const juce::String& name)
{
    int found = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        // "pid (name) state ppid ...", where the name may hold spaces and brackets.
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        const auto nameEnd = stat.lastIndexOfChar (')');
        // A process that ended since the listing leaves an empty text, so no bracket is found.
        if (nameEnd < 0)
            continue;

        const auto fields = juce::StringArray::fromTokens (stat.substring (nameEnd + 1), " ", "");
        // The text after the bracket starts with a space, so " S 7 ..." splits into "", "S", "7"
        // and the parent is at index 2.
        const auto parent = fields.size() > 2 ? fields[2].getIntValue() : 0;
        if (parent == (int) getpid() && stat.substring (stat.indexOfChar ('(') + 1, nameEnd) == name)
            ++found;
    }
    return found;
}
}

TEST (DesktopOpener, HandsTheFolderToTheDesktopsOpenerAsOneArgumentThatNoShellReads)
{
    StandInOpener opener;
    ScratchFolder stems;
    const auto marker = opener.scratch.file ("ran");
    // Any shell that read this name would run touch and create the marker.
    const auto folder = stems.file ("voz $(touch " + marker.getFullPathName() + ") `touch " + marker.getFullPathName() + "` - 2026");
    ASSERT_TRUE (folder.createDirectory());

    EXPECT_TRUE (openOnDesktop (folder.getFullPathName()));

    EXPECT_EQ (opener.waitForArguments(), juce::StringArray (folder.getFullPathName()));
    EXPECT_FALSE (marker.exists());
}

TEST (DesktopOpener, TheFolderAndTheDownloadPageLeaveNoChildBehind)
{
    StandInOpener opener;
    ScratchFolder stems;

    const struct { const char* name; std::function<bool()> open; juce::String target; } launches[] {
        { "the stems folder", [&] { return openOnDesktop (stems.folder.getFullPathName()); }, stems.folder.getFullPathName() },
        { "the download page", [] { return harmora::InstallSystem().openInBrowser ("https://example.invalid/baixar"); },
          "https://example.invalid/baixar" },
    };
    for (const auto& launch : launches)
    {
        SCOPED_TRACE (launch.name);
        for (int click = 0; click < 3; ++click)
        {
            EXPECT_TRUE (launch.open());
            EXPECT_EQ (opener.waitForArguments(), juce::StringArray (launch.target));
        }
    }

    // Each opener has ended once it wrote its arguments; one not reaped stays a zombie.
    int left = childrenNamed ("xdg-open");
    // The arguments appear before the script's shell has exited, so a first count may still see a
    // live child.
    for (int i = 0; i < 500 && left > 0; ++i)
    {
        juce::Thread::sleep (10);
        left = childrenNamed ("xdg-open");
    }
    EXPECT_EQ (left, 0);
}

TEST (DesktopOpener, SaysSoWhenTheOpenerCannotStart)
{
    ScratchFolder bin;
    const auto notExecutable = bin.file ("xdg-open");

    const struct { const char* name; bool placeOpener; } cases[] {
        { "no opener on the PATH", false },
        { "an opener that may not be run", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.placeOpener)
        {
            ASSERT_TRUE (notExecutable.replaceWithText ("#!/bin/sh\nexit 0\n"));
            ASSERT_TRUE (notExecutable.setExecutePermission (false));
        }

        // Replaces the whole PATH, so an installed xdg-open cannot be found instead.
        const ScopedPath path (bin.folder.getFullPathName());
        EXPECT_FALSE (openOnDesktop (bin.folder.getFullPathName()));
        EXPECT_FALSE (harmora::InstallSystem().openInBrowser ("https://example.invalid/baixar"));
    }
}
