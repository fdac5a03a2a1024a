#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "processor/UserFolders.h"
#include "tests/support/LoopbackHome.h"
#include "tests/support/NoAudioDevices.h"

int main (int argc, char** argv)
{
    // A home of its own, whose update service is a closed port on this machine, before any
    // processor can start its update check. Its folders stand in for the user's Documents
    // and application data, which on Windows do not follow HOME.
    const LoopbackHome home;
    hideTheMachinesAudioDevices (home.folder);
    const juce::File homeFolder (juce::String (home.folder.string()));
    const harmora::ScopedUserFolders folders ({ homeFolder.getChildFile ("Documents"),
                                                juce::File (juce::String (applicationDataIn (home.folder).string())) });

    // Processors, editors and file writers expect the framework's message manager.
    juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
