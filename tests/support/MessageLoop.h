#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{
// The framework's own step of its message loop; the test programs have no modal loops.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// Delivers every message that is waiting on the message thread, and those that they post.
inline void deliverPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

// Runs the message loop until the condition holds or the time is up; the condition's result.
inline bool runMessagesUntil (const std::function<bool()>& condition, int timeoutMs = 10000)
{
    for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs; juce::Time::getMillisecondCounter() < end;)
    {
        deliverPendingMessages();
        if (condition())
            return true;
        juce::Thread::sleep (2);
    }
    deliverPendingMessages();
    return condition();
}
