#include "processor/InputRecorder.h"

#include "processor/Parameters.h"
#include "processor/TakeLimit.h"
#include "processor/UnusedFile.h"

#if JucePlugin_Build_Standalone
 // Only the holder's lookup is used; it finds nothing outside the standalone program.
 #include <juce_audio_utils/juce_audio_utils.h>
 #include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
#endif

#include <algorithm>

namespace
{
constexpr int recordingFifoSamples = 32768;
constexpr int recordingBits = 24;
// How often the recording thread brings the header up to date with the samples written.
constexpr double headerUpdateSeconds = 0.5;

const char* const timeStampFormat = "%Y-%m-%d %H%M%S";

// The recording's file stream. It writes through an unbuffered file stream, so that the
// WAV writer counts only samples whose bytes reached the file and its header stays true
// to them when the disk fills up. A write that the disk takes only in part is cut off
// again and reported.
class RecordingFileStream final : public juce::OutputStream
{
public:
    RecordingFileStream (std::unique_ptr<juce::FileOutputStream> fileStream, std::function<void()> whenRefused)
        : file (std::move (fileStream)), refused (std::move (whenRefused))
    {
    }

    void flush() override { file->flush(); }
    bool setPosition (juce::int64 position) override { return file->setPosition (position); }
    juce::int64 getPosition() override { return file->getPosition(); }

    bool write (const void* data, size_t numBytes) override
    {
        const auto start = file->getPosition();
        if (file->write (data, numBytes))
            return true;

        if (file->setPosition (start))
            file->truncate();
        refused();
        return false;
    }

private:
    std::unique_ptr<juce::FileOutputStream> file;
    std::function<void()> refused;
};
}

InputRecorder::InputRecorder (std::function<void()> startCallback) : whenStarting (std::move (startCallback)) {}

InputRecorder::~InputRecorder()
{
    stop();
    cancelPendingUpdate();
}

bool InputRecorder::start (const juce::File& folder, double sampleRate, int channels, juce::String& error)
{
    if (isRecording())
        return true;

    // A recording that ended by itself is closed first: its last writes must not count
    // against the next one.
    finishWithdrawnRecording();
    writeFailed = false;
    endedByRateChange = false;

    const auto stamp = juce::Time::getCurrentTime().formatted (timeStampFormat);

    if (folder.createDirectory().failed())
    {
        error = stringFromUtf8 ("Não foi possível criar a pasta ") + folder.getFullPathName();
        return false;
    }

    // The stamp has one-second resolution: a recording started in the same second as an
    // earlier one is named "... (2).wav" rather than appended to or replacing it.
    const auto file = harmora::unusedFile (folder, stringFromUtf8 ("Gravação ") + stamp, ".wav");

    const auto cannotWrite = [&]
    {
        error = stringFromUtf8 ("Não foi possível gravar em ") + folder.getFullPathName();
        return false;
    };

    auto fileStream = std::make_unique<juce::FileOutputStream> (file, 0);
    if (fileStream->failedToOpen())
        return cannotWrite();

    auto stream = std::make_unique<RecordingFileStream> (std::move (fileStream), [this] { writeRefused(); });
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, recordingBits, {}, 0));
    if (writer == nullptr)
    {
        error = stringFromUtf8 ("Erro ao criar o arquivo da gravação.");
        return false;
    }
    stream.release();    // the writer owns it now

    // A disk too full for the header would take no sample either.
    if (writeFailed)
    {
        writer.reset();
        file.deleteFile();
        return cannotWrite();
    }

    whenStarting();
    recordingThread.startThread();

    restoreMuteInput = false;
    inputMuteInForce = nullptr;
    awaitedInputMute = nullptr;
    if (auto* muteInput = getStandaloneMuteInput(); muteInput != nullptr && (bool) muteInput->getValue())
    {
        muteInput->setValue (false);
        mutedInputOption.referTo (*muteInput);
        restoreMuteInput = true;
        inputMuteInForce = getStandaloneInputMuteInForce();
    }

    recordingRate = sampleRate;
    sampleLimit = maximumTakeSamples (sampleRate);
    recordingChannels = channels;
    recordingFile = file;
    recordedSamples = 0;
    inputPeak = 0.0f;
    // The header is otherwise written only at the stop: a process that dies before it
    // would leave a file that declares no samples at all.
    recordingWriter = std::make_unique<RecordingFifo> (writer.release(), recordingThread, recordingFifoSamples,
                                                       juce::roundToInt (sampleRate * headerUpdateSeconds));

    unfinished = true;

    // Published last, so the first block that sees the writer counts from zero.
    const juce::ScopedLock lock (recordingLock);
    activeWriter = recordingWriter.get();
    return true;
}

juce::File InputRecorder::stop()
{
    if (! unfinished)
        return {};

    unfinished = false;
    {
        const juce::ScopedLock lock (recordingLock);
        withdrawWriter();
    }

    finishWithdrawnRecording();
    return recordingFile;
}

void InputRecorder::withdrawWriter()
{
    if (! isRecording())
        return;

    // Before the writer goes, so that no block finds neither.
    awaitedInputMute = inputMuteInForce;
    activeWriter = nullptr;
}

bool InputRecorder::awaitsInputMute()
{
    auto* mute = awaitedInputMute.load();
    if (mute == nullptr)
        return false;

    // The framework may have read this block's input just before its mute took hold; it
    // reads every later block's after.
    if (mute->load())
        awaitedInputMute.compare_exchange_strong (mute, nullptr);
    return true;
}

void InputRecorder::finishWithdrawnRecording()
{
    // Writes what the FIFO still holds, completes the header and closes the file.
    recordingWriter.reset();

    if (restoreMuteInput)
    {
        mutedInputOption.setValue (true);
        mutedInputOption.referTo (juce::Value());
    }
    restoreMuteInput = false;
}

void InputRecorder::deviceRateChanged (double sampleRate)
{
    if (! isRecording() || sampleRate == recordingRate)
        return;

    endedByRateChange = true;
    {
        const juce::ScopedLock lock (recordingLock);
        withdrawWriter();
    }

    // The file and the input mute belong to the message thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
        finishWithdrawnRecording();
    else
        triggerAsyncUpdate();
}

void InputRecorder::writeRefused()
{
    writeFailed = true;

    // Also called while a withdrawn recording's file is being completed, and at the start,
    // before the writer is published: nothing then runs to be ended.
    const juce::ScopedLock lock (recordingLock);
    if (! isRecording())
        return;

    // Only the recording thread writes while a recording runs.
    withdrawWriter();
    triggerAsyncUpdate();
}

void InputRecorder::handleAsyncUpdate()
{
    if (! isRecording())
        finishWithdrawnRecording();
}

bool InputRecorder::feed (const juce::AudioBuffer<float>& buffer, int numInputs)
{
    const juce::ScopedTryLock tryLock (recordingLock);
    auto* writer = activeWriter.load();

    // A block that finds the writer being handed over is lost, but the recording runs.
    if (! tryLock.isLocked())
        return writer != nullptr;

    if (writer == nullptr || numInputs < 1)
        return false;

    // The block that reaches the limit is cut there, so the file is never longer than a
    // load accepts, and the recording ends with it.
    const auto room = sampleLimit - recordedSamples.load();
    const int numSamples = (int) juce::jlimit ((juce::int64) 0, (juce::int64) buffer.getNumSamples(), room);
    const float* inputs[] { buffer.getReadPointer (0), buffer.getReadPointer (numInputs >= 2 ? 1 : 0) };

    // A block the FIFO has no room for is lost from the file but still counted.
    writer->write (inputs, numSamples);
    recordedSamples += numSamples;
    if (numSamples >= room)
        withdrawWriter();

    // Only the input channels: an output-only channel may still hold an earlier block.
    float peak = 0.0f;
    for (int c = 0; c < std::min (numInputs, buffer.getNumChannels()); ++c)
        peak = std::max (peak, buffer.getMagnitude (c, 0, numSamples));
    if (peak > inputPeak.load())
        inputPeak = peak;

    return true;
}

bool InputRecorder::isRecording() const { return activeWriter.load() != nullptr; }

bool InputRecorder::isUnfinished() const { return unfinished; }

double InputRecorder::recordedSeconds() const
{
    return recordingRate > 0.0 ? (double) recordedSamples.load() / recordingRate : 0.0;
}

juce::String InputRecorder::endProblem() const
{
    if (isRecording())
        return {};

    if (writeFailed.load())
        return stringFromUtf8 ("A gravação parou: não foi possível gravar em ")
             + recordingFile.getParentDirectory().getFullPathName();

    if (endedByRateChange.load())
        return stringFromUtf8 ("A gravação parou: a placa de som mudou de taxa de amostragem.");

    return {};
}

#if JucePlugin_Build_Standalone
namespace
{
juce::StandalonePluginHolder* standaloneHolder()
{
    return juce::JUCEApplicationBase::isStandaloneApp() ? juce::StandalonePluginHolder::getInstance() : nullptr;
}
}
#endif

juce::Value* getStandaloneMuteInput()
{
   #if JucePlugin_Build_Standalone
    if (auto* holder = standaloneHolder())
        return &holder->getMuteInputValue();
   #endif

    return nullptr;
}

const std::atomic<bool>* getStandaloneInputMuteInForce()
{
   #if JucePlugin_Build_Standalone
    if (auto* holder = standaloneHolder())
        return &holder->muteInput;
   #endif

    return nullptr;
}
