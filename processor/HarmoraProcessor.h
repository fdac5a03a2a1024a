#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "engine/HarmonyEngine.h"
#include "processor/HarmonySettings.h"
#include "processor/InputRecorder.h"
#include "processor/LoadedTake.h"
#include "processor/StemRenderer.h"
#include "update/Atualizacao.h"

#include <atomic>
#include <memory>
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

    // The input delayed by the reported latency, so a bypassed track stays in place.
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;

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

    // Any thread but the audio thread. Resamples the take to sampleRate outside the
    // playback lock and swaps it in under it.
    void rebuildPlaybackCopy (double sampleRate);

    // The selected section start <= i < end of a buffer of length samples; the whole
    // buffer when the selection is narrower than 64 samples.
    void selectionRange (int length, int& start, int& end) const;

    // Message thread. Restarts the looped preview at the section's start.
    void startPreview();

    // The preview position as a fraction of the playback copy, for the playhead.
    float playPositionFraction() const;

    // Message thread. Starts rendering the selected section into a new folder under
    // Documents/Harmora; outputFolder names it, the renderer creates it.
    bool startRender (juce::File& outputFolder, juce::String& error);

    // Message thread. Records the input into a new 24-bit WAV file under
    // Documents/Harmora/Gravações; true also while a recording already runs.
    bool startRecording (juce::String& error);

    // Message thread. Ends the recording and hands over its file, complete and closed,
    // also when it ended by itself (at 15 minutes, by a device rate change, on a disk that
    // refused it); an empty File when no recording was started since the last stop.
    juce::File stopRecording();

    // Message thread. A recording runs, or it ended by itself and waits for the stop.
    bool hasUnfinishedRecording() const;

    // Message thread. The length of the input that the last recording was offered.
    double recordedSeconds() const;

    // Message thread. After a stop: why the recording ended before the user stopped it, or
    // why its file holds only a part of it; empty when neither happened.
    juce::String recordingProblem() const;

    juce::AudioProcessorValueTreeState parameters;
    std::atomic<int> detectedNote { -1 };

private:
    HarmonyEngine engine;
    std::vector<float> dryDelayL, dryDelayR;
    int dryDelayPos = 0;
    int latencySamples = 0;
    // Set while the voices are not fed (bypass, the standalone program's recording mute):
    // what they hold is then stale, and the next harmonised block starts them afresh.
    bool voicesStale = false;
    float blockL[64] {}, blockR[64] {}, blockMono[64] {}, wetL[64] {}, wetR[64] {};

public:
    // The device rate of the last prepareToPlay, 0 before; any thread may read it.
    std::atomic<double> currentSampleRate { 0.0 };
    std::atomic<bool> previewing { false };
    std::atomic<int> previewPosition { 0 };

private:
    // Only loadAudioFile replaces the take, and only prepareToPlay and loading rebuild
    // its copy; everyone else sees it through the read-only views below.
    LoadedTake take { currentSampleRate, previewPosition };

public:
    // The take at the file's own rate, read on the message thread.
    const juce::AudioBuffer<float>& loadedAudio { take.getAudio() };
    const double& loadedSampleRate { take.getSampleRate() };
    const juce::File& loadedFilePath { take.getFile() };

    // Guards playbackAudio and playbackSampleRate, which prepareToPlay may replace on any
    // thread: read them under it (the audio thread only tries it), or use playPositionFraction.
    const juce::CriticalSection& playbackLock { take.getPlaybackCopy().getLock() };
    const juce::AudioBuffer<float>& playbackAudio { take.getPlaybackCopy().getAudio() };
    const double& playbackSampleRate { take.getPlaybackCopy().getSampleRate() };

    // Fractions 0..1 of the take, in either order; (0, 0) is no selection.
    std::atomic<float> selectionStart { 0.0f }, selectionEnd { 0.0f };

    // Its job is written, and its results cleared, only while its thread is not running.
    StemRenderer renderer;

private:
    InputRecorder recorder { [this] { previewing = false; } };

public:
    // The recording's state as the editor reads it; InputRecorder tells their rules.
    std::atomic<RecordingFifo*>& activeWriter { recorder.activeWriter };
    std::atomic<juce::int64>& recordedSamples { recorder.recordedSamples };
    std::atomic<float>& inputPeak { recorder.inputPeak };

    // The process's one update checker: the first processor makes it, the last one's
    // release destroys it, after the recording has stopped and before the threads go.
    juce::SharedResourcePointer<harmora::Atualizacao> updateChecker;

private:
    // False, with the buffer cleared when nothing is sized yet, when a block cannot run.
    bool readyForBlock (juce::AudioBuffer<float>& buffer) const;
    // Runs the live input through the dry line alone and writes it, delayed, to the output.
    void passDelayedInput (juce::AudioBuffer<float>& buffer, int numInputs);
    // Writes one frame into the dry line; returns the frame written latency samples earlier.
    void delayDry (float& left, float& right);
    bool isPrepared() const;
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

