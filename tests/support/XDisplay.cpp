/*
 * Gives tests a second voice on the X display, through connections separate from the framework's.
 * XDragPeer keeps one connection and one small window for its lifetime; that window receives the
 * converted selection, becomes the selection's owner or holds the pointer grab. Requests that
 * change the server's state are followed by XSync, so their effect is in place when the method
 * returns.
 */
#include "tests/support/XDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace
{
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

Display* asDisplay (void* display)
{
    return static_cast<Display*> (display);
}
} // namespace

void tolerateXErrors()
{
    // The handler is process-wide, so it covers the framework's connection as well; Xlib's default
    // one would print the error and exit.
    XSetErrorHandler (ignoreXError);
}

void ignoreTheRealPointer (void* nativeWindowHandle)
{
    // A connection of its own: input regions belong to the window, whoever sets them.
    auto* d = XOpenDisplay (nullptr);
    // Setting the input shape to zero rectangles leaves an empty region: the window stays visible
    // but the pointer falls through it.
    XShapeCombineRectangles (d, (Window) (juce::pointer_sized_uint) nativeWindowHandle, ShapeInput, 0, 0, nullptr,
                             0, ShapeSet, Unsorted);
    XSync (d, False);
    XCloseDisplay (d);
}

XDragPeer::XDragPeer() : display (XOpenDisplay (nullptr))
{
    auto* d = asDisplay (display);
    window = XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, 4, 4, 0, 0, 0);
    XSelectInput (d, window, PropertyChangeMask);
    // XGrabPointer refuses a window that is not viewable, so grabPointer needs it mapped.
    XMapWindow (d, window);
    XSync (d, False);
}

XDragPeer::~XDragPeer()
{
    auto* d = asDisplay (display);
    XDestroyWindow (d, window);
    XCloseDisplay (d);
}

unsigned long XDragPeer::dragSource() const
{
    auto* d = asDisplay (display);
    return XGetSelectionOwner (d, XInternAtom (d, "XdndSelection", False));
}

// Returns an empty string on a refused request, an unreadable property or the timeout alike.
juce::String XDragPeer::requestUriList (const std::function<void()>& pump) const
{
    auto* d = asDisplay (display);
    const auto selection = XInternAtom (d, "XdndSelection", False);
    const auto uriList = XInternAtom (d, "text/uri-list", False);
    const auto property = XInternAtom (d, "HARMORA_TEST_DROP", False);
    XConvertSelection (d, selection, uriList, property, window, CurrentTime);
    XFlush (d);

    // The answer comes when the drag's owner has read the request: on a loaded machine or
    // under a sanitizer that can take seconds.
    XEvent event;
    for (const auto deadline = juce::Time::getMillisecondCounter() + 20000; juce::Time::getMillisecondCounter() < deadline;)
    {
        pump();
        // Polls without blocking, so pump keeps getting its turn to answer the request.
        if (XCheckTypedWindowEvent (d, window, SelectionNotify, &event))
        {
            if (event.xselection.property == None)
                return {};

            Atom type;
            int format;
            unsigned long items, remaining;
            unsigned char* data = nullptr;
            // The length counts 32-bit units, so up to 256 KiB are read; True deletes the property
            // once it is read to its end.
            if (XGetWindowProperty (d, window, property, 0, 1 << 16, True, AnyPropertyType, &type, &format, &items,
                                    &remaining, &data) != Success || data == nullptr)
                return {};
            juce::String text (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (data)), items);
            XFree (data);
            return text;
        }
    }
    return {};
}

void XDragPeer::takeDragSelection() const
{
    auto* d = asDisplay (display);
    // The server tells the previous owner of its loss with a SelectionClear event.
    XSetSelectionOwner (d, XInternAtom (d, "XdndSelection", False), window, CurrentTime);
    XSync (d, False);
}

bool XDragPeer::grabPointer() const
{
    auto* d = asDisplay (display);
    // Fails, for example, while another client holds the pointer.
    const bool grabbed = XGrabPointer (d, window, True, ButtonReleaseMask, GrabModeAsync, GrabModeAsync, None, None,
                                       CurrentTime) == GrabSuccess;
    XSync (d, False);
    return grabbed;
}

void XDragPeer::ungrabPointer() const
{
    auto* d = asDisplay (display);
    XUngrabPointer (d, CurrentTime);
    XSync (d, False);
}
