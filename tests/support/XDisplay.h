#pragma once

#include <juce_core/juce_core.h>

#include <functional>

#if JUCE_LINUX
// The framework installs a forgiving X error handler only in standalone programs. On a
// bare virtual display (no window manager, so none of its atoms) its windows would
// otherwise end the test program at the first refused property.
void tolerateXErrors();

// Lets the display's real pointer pass through the window, so that it gets no pointer
// events of its own: every test program shares one display, and another program's
// pointer moves or windows would otherwise reach this one.
void ignoreTheRealPointer (void* nativeWindowHandle);
#else
// Only X ends a program at a refused request.
inline void tolerateXErrors() {}
// The Windows suite runs one test program at a time, so no other one moves the pointer.
inline void ignoreTheRealPointer (void*) {}
#endif

#if JUCE_LINUX

// A second client of the display, standing in for the application that an external drag
// talks to: it sees who owns the drag, asks for the dragged data, takes the pointer or
// the drag away.
class XDragPeer
{
public:
    XDragPeer();
    ~XDragPeer();

    // The window that offers the current drag's data; 0 when none does.
    unsigned long dragSource() const;

    // Asks the drag source for its "text/uri-list", letting pump run the source's side.
    juce::String requestUriList (const std::function<void()>& pump) const;

    // Takes the drag's selection over, which ends the source's drag.
    void takeDragSelection() const;

    bool grabPointer() const;
    void ungrabPointer() const;

private:
    void* display = nullptr;
    unsigned long window = 0;

    JUCE_DECLARE_NON_COPYABLE (XDragPeer)
};
#endif
