#include "editor/DesktopOpener.h"

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/wait.h>
 #include <unistd.h>
#endif

bool openOnDesktop (const juce::String& folderOrAddress)
{
   #if JUCE_LINUX || JUCE_BSD
    // The framework's launchers run "xdg-open <target>" through /bin/sh here, where a
    // target such as "$(...)" would run as a command, and they never wait for the
    // opener. The opener gets the target as one argument, with no shell between, and
    // runs as a grandchild: the child in between ends at once and is reaped here, and
    // the opener, which may stay as long as the browser it started, is left to init.
    std::string program ("xdg-open"), target (folderOrAddress.toStdString());
    char* const arguments[] { program.data(), target.data(), nullptr };

    // Stays open until the opener has started, and carries its errno if it could not.
    int report[2];
    if (pipe2 (report, O_CLOEXEC) != 0)
        return false;

    const pid_t middle = fork();
    if (middle == 0)
    {
        // Only async-signal-safe calls from here on: the process was forked from many threads.
        const pid_t opener = fork();
        if (opener == 0)
            execvp (arguments[0], arguments);
        if (opener > 0)
            _exit (0);

        // The opener could not be started, or the second fork failed.
        const int error = errno;
        [[maybe_unused]] const auto written = write (report[1], &error, sizeof (error));
        _exit (127);
    }
    close (report[1]);
    if (middle < 0)
    {
        close (report[0]);
        return false;
    }

    int error = 0;
    ssize_t got;
    do
        got = read (report[0], &error, sizeof (error));
    while (got < 0 && errno == EINTR);
    close (report[0]);

    while (waitpid (middle, nullptr, 0) < 0 && errno == EINTR) {}
    return got == 0;
   #else
    // The shell's own handler: the file manager for a folder, the browser for an address.
    return juce::Process::openDocument (folderOrAddress, {});
   #endif
}
