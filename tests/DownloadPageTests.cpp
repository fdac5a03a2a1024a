/*
 * Drives Atualizacao::openDownloadPage on a fake machine and compares what it opens, then, on
 * Linux, runs the real InstallSystem::openInBrowser against a script posing as xdg-open. In the
 * table test each case builds a fresh home, module folder and RecordingInstallSystem, puts that
 * fake in place through ScopedInstallSystem and only then creates the checker. The expected page
 * thus follows from the marker file, the two registry flags, the service address and the reported
 * address.
 */
#include <gtest/gtest.h>

#include "tests/support/LoopbackHome.h"
#include "tests/support/WrittenFiles.h"
#include "update/Atualizacao.h"
#include "update/InstallSystem.h"

namespace
{
// A machine whose module folder, registry and browser the test decides.
struct RecordingInstallSystem : harmora::InstallSystem
{
    juce::File moduleFolder() const override { return folder; }

    bool uninstallKeyExists (harmora::RegistryView view) const override
    {
        return view == harmora::RegistryView::native ? registered64 : registered32;
    }

    bool openInBrowser (const juce::String& address) const override
    {
        opened.add (address);
        return true;
    }

    juce::File folder;
    bool registered64 = false, registered32 = false;
    // Mutable because openInBrowser is a const override that still has to record each address.
    mutable juce::StringArray opened;
};

enum class Marker
{
    none,
    file,
    folder
};
}

TEST (DownloadPage, OpensThePageThatFitsThisCopy)
{
    struct Case
    {
        const char* name;
        const char* serviceUrl;
        Marker marker;
        bool registered64, registered32;
        // Becomes downloadUrl. The cases expect it to be opened as it stands only for an installed
        // copy and a lower-case http or https scheme; otherwise the service's own download page is
        // expected.
        const char* reportedUrl;
        // Where the service's page is expected, the path /api/harmora turns into /download, while
        // /harmora, with no /api to cut, turns into /harmora/download. The fragment tells a
        // registered copy from a portable one.
        const char* expected;
    };

    const Case cases[] = {
        { "the marker file wins over a registration and a reported address", "http://127.0.0.1:1/api/harmora", Marker::file, true, true,
          "https://example.invalid/baixar", "http://127.0.0.1:1/download#harmora-portatil" },
        { "a folder named like the marker does not count", "http://127.0.0.1:1/api/harmora", Marker::folder, true, false,
          "https://example.invalid/baixar", "https://example.invalid/baixar" },
        { "a registration in the 32-bit view only counts as installed", "http://127.0.0.1:1/api/harmora", Marker::none, false, true,
          "http://example.invalid/baixar", "http://example.invalid/baixar" },
        { "a reported address with its scheme in capitals", "http://127.0.0.1:1/api/harmora", Marker::none, true, false,
          "HTTPS://example.invalid/baixar", "http://127.0.0.1:1/download#harmora" },
        { "a reported address with another scheme", "http://127.0.0.1:1/api/harmora", Marker::none, true, false,
          "file:///C:/Windows/notepad.exe", "http://127.0.0.1:1/download#harmora" },
        { "no reported address", "http://127.0.0.1:1/api/harmora", Marker::none, true, false, "",
          "http://127.0.0.1:1/download#harmora" },
        { "a base without \"/api\" is its own site root", "http://127.0.0.1:1/harmora", Marker::none, true, false, "",
          "http://127.0.0.1:1/harmora/download#harmora" },
        { "neither marked nor registered", "http://127.0.0.1:1/api/harmora", Marker::none, false, false,
          "https://example.invalid/baixar", "http://127.0.0.1:1/download#harmora-portatil" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TemporaryHome home;
        pointUpdateServiceAt (home.folder.getFullPathName().toStdString(), c.serviceUrl);

        ScratchFolder module;
        const auto marker = module.file ("LEIA-ME PORTATIL.txt");
        if (c.marker == Marker::file)
            ASSERT_TRUE (marker.replaceWithText ("portatil"));
        if (c.marker == Marker::folder)
            ASSERT_TRUE (marker.createDirectory().wasOk());

        RecordingInstallSystem machine;
        machine.folder = module.folder;
        machine.registered64 = c.registered64;
        machine.registered32 = c.registered32;
        // Locals are destroyed in reverse order: the checker goes first, then this scope, and the
        // machine it refers to last.
        const harmora::ScopedInstallSystem inPlace (machine);

        harmora::Atualizacao checker;
        checker.downloadUrl = c.reportedUrl;
        checker.openDownloadPage();

        // Comparing the whole list makes a second opening, or none at all, fail just as a wrong
        // address does.
        EXPECT_EQ (machine.opened, juce::StringArray (c.expected));
    }
}

// Linux only: the desktop's opener is xdg-open, found on the PATH; Windows hands the
// address to the shell's own handler.
#if JUCE_LINUX
TEST (DownloadPage, TheBrowserGetsTheAddressAsOneArgumentAndNoShellRunsIt)
{
    // An opener of the test's own, first on the PATH, that writes down what it was given.
    ScratchFolder bin;
    const auto given = bin.file ("given.txt");
    const auto ran = bin.file ("ran");
    const auto opener = bin.file ("xdg-open");
    // The script renames a finished .part file, so the wait below cannot see half an answer. It
    // puts a bar after each argument, so an address split in two would show two bars.
    ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nprintf '%s|' \"$@\" > '" + given.getFullPathName() + ".part'\nmv '"
                                         + given.getFullPathName() + ".part' '" + given.getFullPathName() + "'\n",
                                         false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));

    const juce::String previousPath (std::getenv ("PATH"));
    // The old PATH stays behind the new folder, since the script still has to find mv.
    setenv ("PATH", (bin.folder.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);

    const auto touch = "touch " + ran.getFullPathName();
    // Both forms of command substitution would create the file "ran" if a shell evaluated the
    // address, and the double quotes would end a quoted string early.
    const auto address = "https://example.invalid/baixar/$(" + touch + ")\"`" + touch + "`\"";
    harmora::InstallSystem().openInBrowser (address);

    // The opener runs as a process of its own, so this waits up to 500 times 10 ms, five seconds.
    // After that the comparison fails against an empty string.
    for (int i = 0; i < 500 && ! given.existsAsFile(); ++i)
        juce::Thread::sleep (10);
    setenv ("PATH", previousPath.toRawUTF8(), 1);

    EXPECT_EQ (given.loadFileAsString(), address + "|");
    EXPECT_FALSE (ran.exists());
}
#endif
