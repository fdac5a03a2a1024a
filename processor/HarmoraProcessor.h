#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/HarmonySettings.h"

#include <atomic>

class HarmoraProcessor : public juce::AudioProcessor
{
public:
    HarmoraProcessor();
    ~HarmoraProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Atomic reads of the raw parameter values; safe on the audio thread.
    HarmonySettings readSettings() const;

    juce::AudioProcessorValueTreeState parameters;
    std::atomic<int> detectedNote { -1 };

private:
    std::atomic<float>* keyParam = nullptr;
    std::atomic<float>* scaleParam = nullptr;
    std::atomic<float>* humanizeParam = nullptr;
    std::atomic<float>* widthParam = nullptr;
    std::atomic<float>* mixParam = nullptr;
    std::atomic<float>* onParams[numVoices] {};
    std::atomic<float>* volumeParams[numVoices] {};
    std::atomic<float>* genderParams[numVoices] {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HarmoraProcessor)
};
