#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "tests/support/LoopbackHome.h"

int main (int argc, char** argv)
{
    // A home of its own, whose update service is a closed port on this machine, before any
    // processor can start its update check.
    const LoopbackHome home;

    // Processors, editors and file writers expect the framework's message manager.
    juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
