#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/HarmonyEngine.h"
#include "processor/HarmonySettings.h"

#include <atomic>
#include <vector>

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

    // Message thread. Replaces the take; on a refusal sets error and changes nothing else.
    bool loadAudioFile (const juce::File& file, juce::String& error);

    // Resamples the take to sampleRate outside the lock and swaps it in under it.
    void rebuildPlaybackCopy (double sampleRate);

    // The selected section start <= i < end of a buffer of length samples; the whole
    // buffer when the selection is narrower than 64 samples.
    void selectionRange (int length, int& start, int& end) const;

    // Message thread. Restarts the looped preview at the section's start.
    void startPreview();

    // The preview position as a fraction of the playback copy, for the playhead.
    float playPositionFraction() const;

    juce::AudioProcessorValueTreeState parameters;
    std::atomic<int> detectedNote { -1 };

private:
    HarmonyEngine engine;
    std::vector<float> dryDelayL, dryDelayR;
    int dryDelayPos = 0;
    int latencySamples = 0;
    float blockL[64] {}, blockR[64] {}, blockMono[64] {}, wetL[64] {}, wetR[64] {};

public:
    // The take at the file's own rate; changed only on the message thread.
    juce::AudioBuffer<float> loadedAudio;
    double loadedSampleRate = 48000.0;
    juce::File loadedFilePath;

    // Guards playbackAudio and playbackSampleRate; the audio thread only tries it.
    juce::CriticalSection playbackLock;
    juce::AudioBuffer<float> playbackAudio;
    double playbackSampleRate = 0.0;

    double currentSampleRate = 0.0;
    std::atomic<bool> previewing { false };
    std::atomic<int> previewPosition { 0 };

    // Fractions 0..1 of the take, in either order; (0, 0) is no selection.
    std::atomic<float> selectionStart { 0.0f }, selectionEnd { 0.0f };

private:
    void swapInPlaybackCopy (juce::AudioBuffer<float> copy, double sampleRate);
    bool isRendering() const;
    bool isRecording() const;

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
