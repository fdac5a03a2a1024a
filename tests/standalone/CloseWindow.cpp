// Stands in for the window manager's close button on a bare virtual display. It makes the
// window manager's protocol atoms at once: without a window manager they do not exist, and
// the framework looks them up only when a program starts, so it would ignore a close. It
// prints "ready", and when a line arrives on its input it sends the top-level window of
// that name (waiting up to the given time for it) the WM_DELETE_WINDOW message, as a window
// manager does when the user clicks the close button.
//
//     harmora_close_window <window name> <seconds>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace
{
std::string nameOf (Display* display, Window window)
{
    XTextProperty text {};
    if (XGetWMName (display, window, &text) == 0 || text.value == nullptr)
        return {};
    std::string name (reinterpret_cast<const char*> (text.value), text.nitems);
    XFree (text.value);
    return name;
}

Window findTopLevel (Display* display, const std::string& name)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;

    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count && found == 0; ++i)
        {
            XWindowAttributes attributes {};
            if (XGetWindowAttributes (display, children[i], &attributes) != 0
                && attributes.map_state == IsViewable && nameOf (display, children[i]) == name)
                found = children[i];
        }
        XFree (children);
    }
    return found;
}
}

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <window name> <seconds>\n", argv[0]);
        return 2;
    }

    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "no display\n");
        return 1;
    }

    const auto protocols = XInternAtom (display, "WM_PROTOCOLS", False);
    const auto deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);
    XSync (display, False);
    std::printf ("ready\n");
    std::fflush (stdout);

    char line[64];
    if (std::fgets (line, sizeof (line), stdin) == nullptr)
    {
        XCloseDisplay (display);
        return 1;
    }

    const std::string name = argv[1];
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double> (std::atof (argv[2]));
    Window window = 0;
    while ((window = findTopLevel (display, name)) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for (std::chrono::milliseconds (100));

    if (window == 0)
    {
        std::printf ("no window named \"%s\"\n", name.c_str());
        XCloseDisplay (display);
        return 1;
    }

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) deleteWindow;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);
    XCloseDisplay (display);

    std::printf ("asked the window \"%s\" to close\n", name.c_str());
    return 0;
}
