#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include "processor/HarmonySettings.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class StemFile;

// Renders one selected section into WAV stems on its own thread: the unprocessed
// section, each enabled voice and their sum, each written as the blocks come out, so
// that a long section needs no more memory than a short one. The voices are rendered side
// by side on a few threads, each taking the next voice when it finishes one. The message thread fills the job and
// clears the results only while the thread is not running; the results are written
// before `finished` is raised and are read only after it.
class StemRenderer : public juce::Thread
{
public:
    // At most half the machine's cores render voices, so that a render leaves the host and
    // the rest of the machine room.
    explicit StemRenderer (int maxVoiceThreads = std::max (1, (int) std::thread::hardware_concurrency() / 2));
    ~StemRenderer() override;

    void run() override;

    // Message thread, only while the thread is not running: fills the job, clears the
    // results and starts the render.
    void start (juce::AudioBuffer<float> section, double rate, const HarmonySettings& snapshot, const juce::File& folder);

    // What a render reports when its buffers cannot be allocated.
    static juce::String outOfMemoryMessage();

    // The job.
    juce::AudioBuffer<float> source;    // one or two channels
    double sampleRate = 48000.0;
    HarmonySettings settings;
    juce::File outputFolder;

    // The results.
    juce::Array<juce::File> writtenFiles;
    juce::String errorMessage;
    std::atomic<float> progress { 0.0f };
    std::atomic<bool> finished { false };

private:
    struct VoiceJob;

    void render();
    void renderVoices();
    void renderVoice (VoiceJob& job);
    void writeOriginal (StemFile& file, juce::String& error);
    bool writeMix (StemFile& file);
    void lowerFirstFailure (int stem);
    void publishBlockProgress();
    void cancelRender();

    const int voiceThreads;

    // While a render runs: its voices, the next one no thread has taken yet, and the first
    // stem that failed (the stems from it on are dropped).
    std::vector<std::unique_ptr<VoiceJob>> jobs;
    std::atomic<size_t> nextJob { 0 };
    std::atomic<int> firstFailure { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StemRenderer)
};

// "01 8a Abaixo.wav" .. "05 8a Acima.wav": the number is the voice's place in the voice table.
juce::String stemFileName (int voice);

inline const juce::String originalStemName { "00 Voz Original.wav" };
inline const juce::String mixStemName { "99 Harmora Completo.wav" };
