#pragma once

#include <juce_events/juce_events.h>

#include <chrono>
#include <thread>

namespace juce
{
    // The framework's own step of its Linux message loop, as its plug-in wrappers use it.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// Delivers every message that waits on the message thread, and those that they post.
inline void deliverPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true)) {}
}

// Runs the message loop until the condition holds or the time is up; true when it held.
template <typename Condition>
bool pumpMessagesUntil (Condition condition, int timeoutMs = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (;;)
    {
        deliverPendingMessages();

        if (condition())
            return true;
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}

// Runs the message loop until a message arrives (true) or the time is up (false).
inline bool aMessageArrivesWithin (int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    do
    {
        if (juce::dispatchNextMessageOnSystemQueue (true))
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    } while (juce::Time::getMillisecondCounter() < end);
    return false;
}

inline void pumpMessagesFor (int milliseconds)
{
    pumpMessagesUntil ([] { return false; }, milliseconds);
}
