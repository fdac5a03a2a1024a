#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/HarmoraLookAndFeel.h"
#include "tests/support/MessagePump.h"
#include "tests/support/XDisplay.h"

#include <thread>

// A control as the editor shows it: drawn through the editor's look-and-feel, in a window
// of its own on the (virtual) display, and driven by mouse events handed to its window
// the way the windowing system hands them over. The window takes no events from the
// display's real pointer; only the ones the test hands it.
class OnScreen
{
public:
    OnScreen (juce::Component& componentToShow, int width, int height)
        : component (componentToShow)
    {
        component.setLookAndFeel (&lookAndFeel);
        component.setBounds (0, 0, width, height);
        tolerateXErrors();
        // Hidden until the real pointer passes through it, so that mapping it under the
        // pointer hands it no crossing event either.
        component.setVisible (false);
        component.addToDesktop (0);
        // A round trip on the framework's connection, so that the window exists on the display.
        component.getPeer()->contains ({}, true);
        ignoreTheRealPointer (component.getPeer()->getNativeHandle());
        component.setVisible (true);
    }

    ~OnScreen()
    {
        component.removeFromDesktop();
        component.setLookAndFeel (nullptr);
    }

    void press (juce::Component& target, juce::Point<int> at, int buttons = juce::ModifierKeys::leftButtonModifier)
    {
        // Presses far apart in time, so that none of them counts as a double click.
        time += 1000;
        send (target, at, buttons);
    }

    void dragTo (juce::Component& target, juce::Point<int> at, int buttons = juce::ModifierKeys::leftButtonModifier)
    {
        time += 20;
        send (target, at, buttons);
    }

    void release (juce::Component& target, juce::Point<int> at)
    {
        time += 20;
        send (target, at, 0);
    }

    // Also moves the display's pointer, which the framework asks when it decides whether
    // the mouse is over a component. The tests that use it hold the display's pointer lock
    // (tests/CMakeLists.txt), so no other test program moves the pointer meanwhile.
    void moveTo (juce::Component& target, juce::Point<int> at)
    {
        time += 20;
        juce::Desktop::setMousePosition (target.localPointToGlobal (at));
        send (target, at, 0);
    }

    void click (juce::Component& target)
    {
        const auto centre = target.getLocalBounds().getCentre();
        press (target, centre);
        release (target, centre);
    }

    // The component as it draws itself, children included.
    juce::Image snapshot() const
    {
        return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    }

    HarmoraLookAndFeel lookAndFeel;

private:
    void send (juce::Component& target, juce::Point<int> at, int buttons)
    {
        const auto mods = juce::ModifierKeys::currentModifiers.withoutMouseButtons().withFlags (buttons);
        juce::ModifierKeys::currentModifiers = mods;
        component.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                               component.getLocalPoint (&target, at).toFloat(), mods,
                                               juce::MouseInputSource::defaultPressure,
                                               juce::MouseInputSource::defaultOrientation, time);
    }

    juce::Component& component;
    juce::int64 time = juce::Time::currentTimeMillis();
};

// Counts what a host hears from one parameter.
class ParameterTraffic : private juce::AudioProcessorParameter::Listener
{
public:
    explicit ParameterTraffic (juce::AudioProcessorParameter& parameterToWatch) : parameter (parameterToWatch)
    {
        parameter.addListener (this);
    }

    ~ParameterTraffic() override { parameter.removeListener (this); }

    int gestureBegins = 0, gestureEnds = 0, valueChanges = 0;

private:
    void parameterValueChanged (int, float) override { ++valueChanges; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? gestureBegins : gestureEnds); }

    juce::AudioProcessorParameter& parameter;
};

// Sets a parameter the way a host does from its own thread, and waits for the editor's
// side to hear of it.
inline void setFromHostThread (juce::RangedAudioParameter& parameter, float plainValue)
{
    std::thread host ([&] { parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue)); });
    host.join();
    // The attachments have posted it to the message thread.
    deliverPendingMessages();
}

template <typename ComponentType>
ComponentType& childOf (juce::Component& parent, int index)
{
    return *dynamic_cast<ComponentType*> (parent.getChildComponent (index));
}
