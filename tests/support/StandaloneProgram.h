#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "processor/HarmoraProcessor.h"

#include <memory>

inline juce::JUCEApplicationBase* noApplication() { return nullptr; }

// The standalone program as the framework builds it: the process is a standalone
// application and the filter window, with the plug-in holder and its processor, is on the desktop.
class StandaloneProgram
{
public:
    explicit StandaloneProgram (juce::PropertySet* settings = nullptr)
    {
        juce::JUCEApplicationBase::createInstance = &noApplication;
        window = std::make_unique<juce::StandaloneFilterWindow> ("Harmora", juce::Colours::black, settings, false);

        // The test plays the audio device's part itself.
        holder().stopPlaying();
        holder().deviceManager.closeAudioDevice();
        processor().prepareToPlay (48000.0, 512);
    }

    ~StandaloneProgram()
    {
        window.reset();
        juce::JUCEApplicationBase::createInstance = nullptr;
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
    }

    juce::StandalonePluginHolder& holder() { return *window->getPluginHolder(); }
    HarmoraProcessor& processor() { return dynamic_cast<HarmoraProcessor&> (*holder().processor); }
    juce::Value& muteInput() { return holder().getMuteInputValue(); }
    juce::StandaloneFilterWindow& filterWindow() { return *window; }
    void close() { window.reset(); }

private:
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};
