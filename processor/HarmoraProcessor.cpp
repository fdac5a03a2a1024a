/*
 * Runs the effect's audio path and the actions its editor needs: loading, previewing, rendering
 * and recording a take. A block is cut into chunks, averaged to mono for the harmony engine, and
 * the engine's stereo result is mixed with a dry copy delayed by the engine's latency.
 * prepareToPlay() sizes that delay, and blocks that come before it are silenced. While a preview
 * runs, the playback copy takes the place of the live input, guarded by playbackLock. Blocks that
 * bypass or mute the voices mark them stale, and the next normal block resets the engine first.
 */
#include "processor/HarmoraProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include "editor/HarmoraEditor.h"
#include "engine/UsableSamples.h"
#include "processor/Parameters.h"
#include "processor/SavedState.h"
#include "processor/TakeFileReader.h"
#include "processor/UserFolders.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace
{
// The most samples handed to the engine in one call, and also the shortest selection that counts
// as one; see selectionRange().
constexpr int chunkSamples = 64;

// The stamp joins a folder name after the name has been made legal, so it has to be legal itself:
// no colons in the time.
const char* const timeStampFormat = "%Y-%m-%d %H%M%S";

// A raw value that is not a finite number, as a damaged saved state can leave, would
// poison every sample or index out of range: the audio path takes the default instead.
float finiteOr (const std::atomic<float>* value, float fallback)
{
    // Loaded once, so that the value tested is the value returned even if another thread writes in
    // between.
    const float v = value->load();
    return std::isfinite (v) ? v : fallback;
}

juce::File harmoraDocumentsFolder()
{
    return harmora::UserFolders::current().documents.getChildFile ("Harmora");
}
}

HarmoraProcessor::HarmoraProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Entrada", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Saida", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, juce::Identifier ("Harmora"), createParameterLayout())
{
    // The pointers are looked up here once so the audio thread needs no search by name. The IDs
    // must match those in createParameterLayout(): an unknown one gives a null pointer, which
    // finiteOr() would dereference.
    keyParam = parameters.getRawParameterValue ("key");
    scaleParam = parameters.getRawParameterValue ("scale");
    humanizeParam = parameters.getRawParameterValue ("humanize");
    widthParam = parameters.getRawParameterValue ("width");
    mixParam = parameters.getRawParameterValue ("mix");

    for (int i = 0; i < numVoices; ++i)
    {
        // The index in VoiceTable ties a voice's parameters to its entries in HarmonySettings and
        // in the buffer lists given to the engine, so the three must keep the same order.
        const juce::String id (VoiceTable[(size_t) i].id);
        onParams[i] = parameters.getRawParameterValue (id + "_on");
        volumeParams[i] = parameters.getRawParameterValue (id + "_vol");
        genderParams[i] = parameters.getRawParameterValue (id + "_gender");
    }
}

HarmoraProcessor::~HarmoraProcessor()
{
    stopRecording();
}

const juce::String HarmoraProcessor::getName() const { return "Harmora"; }

void HarmoraProcessor::prepareToPlay (double sampleRate, int)
{
    // Samples at the new rate would play at the wrong speed in the recording's file.
    recorder.deviceRateChanged (sampleRate);

    engine.prepare (sampleRate);

    // The latency told to the host is the one that sizes the dry line, which keeps the dry signal
    // in step with the voices and the host's compensation right for both.
    latencySamples = engine.getLatencySamples();
    setLatencySamples (latencySamples);

    // One slot more than the delay, because delayDry() writes, steps on and then reads the oldest
    // slot. With a latency of 3 there are 4 slots: a sample written to slot 0 is read when slot 3
    // has just been written, 3 samples later. With no latency the single slot returns the sample
    // just written.
    dryDelayL.assign ((size_t) latencySamples + 1, 0.0f);
    dryDelayR.assign ((size_t) latencySamples + 1, 0.0f);
    dryDelayPos = 0;

    detectedNote = -1;
    currentSampleRate = sampleRate;

    try
    {
        take.followDeviceRate();
    }
    catch (const std::bad_alloc&)
    {
        // Without memory for a new copy the old one keeps playing, at its own rate.
    }
}

void HarmoraProcessor::releaseResources() {}

void HarmoraProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    if (! readyForBlock (buffer))
        return;

    const int numSamples = buffer.getNumSamples();
    const int numInputs = getTotalNumInputChannels();

    // The standalone program's speakers would feed back into the microphone being recorded.
    // The dry line goes on, so the input comes back in time when the recording stops.
    if (recorder.feed (buffer, numInputs) && wrapperType == wrapperType_Standalone)
    {
        // Run for its effect on the dry line; what it writes to the buffer is cleared at once.
        passDelayedInput (buffer, numInputs);
        buffer.clear();
        // The engine gets no input during these blocks, so what it holds is out of date when the
        // voices return.
        voicesStale = true;
        detectedNote = -1;
        return;
    }

    // After such a recording the input is live until the framework's mute is back; what
    // the dry line took in meanwhile must not come out after it either.
    if (wrapperType == wrapperType_Standalone && recorder.awaitsInputMute())
    {
        std::fill (dryDelayL.begin(), dryDelayL.end(), 0.0f);
        std::fill (dryDelayR.begin(), dryDelayR.end(), 0.0f);
        buffer.clear();
        voicesStale = true;
        detectedNote = -1;
        return;
    }

    if (voicesStale)
    {
        engine.reset();
        voicesStale = false;
    }

    const auto settings = readSettings();
    const float mix = finiteOr (mixParam, defaultMix);
    // Both gains reach their full value at the middle and one of them falls towards each end. A
    // mix of 0.25 gives dry 1 and wet 0.4, 0.5 gives 1 and 0.8, 0.75 gives 0.5 and 0.8.
    const float dryGain = std::min (2.0f * (1.0f - mix), 1.0f);
    const float wetGain = 0.8f * std::min (2.0f * mix, 1.0f);

    float* out0 = buffer.getWritePointer (0);
    float* out1 = buffer.getWritePointer (1);
    // The inputs share memory with the outputs. Each chunk is copied to blockL and blockR before
    // its outputs are written, so no input is overwritten unread. A mono input feeds both sides.
    const float* in0 = numInputs >= 1 ? buffer.getReadPointer (0) : nullptr;
    const float* in1 = numInputs >= 2 ? buffer.getReadPointer (1) : in0;

    // The audio thread must not wait for a lock. If another thread holds it, this block takes the
    // live input instead of the preview. Once taken, it is held to the end of the block, so src0
    // and src1 stay valid.
    const juce::ScopedTryLock playbackTry (playbackLock);
    const bool preview = previewing.load() && playbackTry.isLocked() && playbackAudio.getNumSamples() > 0;

    int start = 0, end = 0, pos = 0;
    const float* src0 = nullptr;
    const float* src1 = nullptr;

    if (preview)
    {
        // Worked out afresh for each block, so a selection moved during the preview takes effect
        // at the next one; a position left outside it jumps to its start.
        selectionRange (playbackAudio.getNumSamples(), start, end);
        src0 = playbackAudio.getReadPointer (0);
        src1 = playbackAudio.getReadPointer (playbackAudio.getNumChannels() >= 2 ? 1 : 0);
        pos = previewPosition.load();
        if (pos < start || pos >= end)
            pos = start;
    }

    float* voicesL[numVoices];
    float* voicesR[numVoices];
    for (int i = 0; i < numVoices; ++i)
    {
        // The voices share one stereo pair, which is why it is cleared before each engine call and
        // why no mixing of single voices follows.
        voicesL[i] = wetL;
        voicesR[i] = wetR;
    }

    for (int offset = 0; offset < numSamples; offset += chunkSamples)
    {
        // The last chunk takes the remainder: 150 samples are done as 64, 64 and 22.
        const int m = std::min (chunkSamples, numSamples - offset);

        for (int j = 0; j < m; ++j)
        {
            if (preview)
            {
                blockL[j] = src0[pos];
                blockR[j] = src1[pos];
                // The end is exclusive, and the preview loops over the selection without a gap,
                // also in the middle of a chunk.
                if (++pos >= end)
                    pos = start;
            }
            else
            {
                blockL[j] = in0 != nullptr ? in0[offset + j] : 0.0f;
                blockR[j] = in1 != nullptr ? in1[offset + j] : 0.0f;
            }

            // The average rather than the sum, so a mono input, present on both sides, reaches the
            // engine at its own level.
            blockMono[j] = (blockL[j] + blockR[j]) * 0.5f;
        }

        std::fill (std::begin (wetL), std::end (wetL), 0.0f);
        std::fill (std::begin (wetR), std::end (wetR), 0.0f);
        engine.process (blockMono, m, settings, voicesL, voicesR);

        for (int j = 0; j < m; ++j)
        {
            float dL = blockL[j], dR = blockR[j];
            delayDry (dL, dR);
            out0[offset + j] = wetGain * wetL[j] + dryGain * dL;
            out1[offset + j] = wetGain * wetR[j] + dryGain * dR;
        }
    }

    // Stored while the lock is still held: startPreview() sets the position under the same lock,
    // so this block cannot overwrite a new start with its old position.
    if (preview)
        previewPosition = pos;

    detectedNote = engine.getTrackedNote();
}

void HarmoraProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    if (! readyForBlock (buffer))
        return;

    // A take being recorded goes on while the host bypasses the effect.
    const int numInputs = getTotalNumInputChannels();
    // Fed before passDelayedInput(), which overwrites the buffer in place; the other way round the
    // take would hold the delayed signal.
    recorder.feed (buffer, numInputs);
    passDelayedInput (buffer, numInputs);
    voicesStale = true;
    detectedNote = -1;
}

bool HarmoraProcessor::readyForBlock (juce::AudioBuffer<float>& buffer) const
{
    // The block functions write channels 0 and 1 without a further check.
    if (getTotalNumOutputChannels() < 2)
        return false;

    // Some hosts run a block before prepareToPlay, when nothing is sized yet.
    if (! isPrepared())
    {
        buffer.clear();
        return false;
    }
    return true;
}

void HarmoraProcessor::passDelayedInput (juce::AudioBuffer<float>& buffer, int numInputs)
{
    float* out0 = buffer.getWritePointer (0);
    float* out1 = buffer.getWritePointer (1);
    const float* in0 = numInputs >= 1 ? buffer.getReadPointer (0) : nullptr;
    const float* in1 = numInputs >= 2 ? buffer.getReadPointer (1) : in0;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        // Both inputs are read before either output is written: a mono input is channel 0.
        float left = in0 != nullptr ? in0[i] : 0.0f;
        float right = in1 != nullptr ? in1[i] : 0.0f;
        delayDry (left, right);
        out0[i] = left;
        out1[i] = right;
    }
}

void HarmoraProcessor::delayDry (float& left, float& right)
{
    dryDelayL[(size_t) dryDelayPos] = usableOrSilence (left);
    dryDelayR[(size_t) dryDelayPos] = usableOrSilence (right);
    dryDelayPos = (dryDelayPos + 1) % (int) dryDelayL.size();
    left = dryDelayL[(size_t) dryDelayPos];
    right = dryDelayR[(size_t) dryDelayPos];
}

double HarmoraProcessor::getTailLengthSeconds() const { return 0.2; }
bool HarmoraProcessor::acceptsMidi() const { return false; }
bool HarmoraProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* HarmoraProcessor::createEditor()
{
    return new HarmoraEditor (*this);
}

bool HarmoraProcessor::hasEditor() const { return true; }

int HarmoraProcessor::getNumPrograms() { return 1; }
int HarmoraProcessor::getCurrentProgram() { return 0; }
void HarmoraProcessor::setCurrentProgram (int) {}

// Hosts and validators expect every program to have a name, also the only one.
const juce::String HarmoraProcessor::getProgramName (int index)
{
    return index == 0 ? stringFromUtf8 ("Padrão") : juce::String();
}

void HarmoraProcessor::changeProgramName (int, const juce::String&) {}

void HarmoraProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void HarmoraProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Data that cannot be read, or whose root tag is not that of this state tree, leaves the
    // current parameters as they are.
    const auto xml = readSavedStateXml (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;

    parameters.replaceState (parameterTreeFromSavedXml (*xml, parameters));
}

bool HarmoraProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;

    // A mono input is accepted because the block functions use channel 0 for both sides then.
    const auto input = layouts.getMainInputChannelSet();
    return input == juce::AudioChannelSet::mono() || input == juce::AudioChannelSet::stereo();
}

HarmonySettings HarmoraProcessor::readSettings() const
{
    HarmonySettings settings;
    // The cast comes after the finite check, since converting a NaN or an infinity to int is
    // undefined.
    settings.key = (int) finiteOr (keyParam, 0.0f);
    settings.scale = (int) finiteOr (scaleParam, 0.0f);
    settings.humanize = finiteOr (humanizeParam, defaultHumanize);
    settings.width = finiteOr (widthParam, defaultWidth);

    for (int i = 0; i < numVoices; ++i)
    {
        const auto& voice = VoiceTable[(size_t) i];
        settings.on[i] = finiteOr (onParams[i], voice.defaultOn ? 1.0f : 0.0f) > 0.5f;
        settings.volume[i] = finiteOr (volumeParams[i], defaultVolume);
        settings.gender[i] = (int) finiteOr (genderParams[i], (float) voice.defaultGender);
    }

    return settings;
}

bool HarmoraProcessor::loadAudioFile (const juce::File& file, juce::String& error)
{
    if (isRendering())
    {
        error = stringFromUtf8 ("Aguarde terminar de gerar o harmora.");
        return false;
    }

    if (isRecording())
    {
        error = stringFromUtf8 ("Pare a gravação primeiro.");
        return false;
    }

    // Both copies are made before anything changes, so a lack of memory keeps the old take.
    const auto outOfMemory = [&error]
    {
        error = stringFromUtf8 ("Memória insuficiente para carregar o áudio.");
        return false;
    };

    TakeAudio newTake;
    try
    {
        if (! TakeFileReader().read (file, newTake, error))
            return false;
    }
    catch (const std::bad_alloc&)
    {
        return outOfMemory();
    }

    // Stopped before the copy changes, so no block plays the new copy as a preview.
    const bool wasPreviewing = previewing.exchange (false);
    try
    {
        take.replace (std::move (newTake), file);
    }
    catch (const std::bad_alloc&)
    {
        // The preview resumes where it was, as the position has not been touched here.
        previewing = wasPreviewing;
        return outOfMemory();
    }

    // An empty selection stands for the whole take, as selectionRange() widens it.
    selectionStart = 0.0f;
    selectionEnd = 0.0f;
    return true;
}

void HarmoraProcessor::rebuildPlaybackCopy (double sampleRate)
{
    take.rebuildPlaybackCopy (sampleRate);
}

void HarmoraProcessor::selectionRange (int length, int& start, int& end) const
{
    // The two ends may come in either order, as fractions of the length. For 10000 samples, 0.75
    // and 0.25 give 2500 up to but not including 7500.
    const float a = selectionStart.load();
    const float b = selectionEnd.load();
    const float lo = std::min (a, b);
    const float hi = std::max (a, b);

    start = juce::jlimit (0, length, (int) ((float) length * lo));
    end = juce::jlimit (0, length, (int) ((float) length * hi));

    // Too short to be meant as a range, a plain click for example: 0.5 and 0.5 give the whole
    // length. Callers can thus get fewer than chunkSamples samples only from audio that is itself
    // that short.
    if (end - start < chunkSamples)
    {
        start = 0;
        end = length;
    }
}

void HarmoraProcessor::startPreview()
{
    if (loadedAudio.getNumSamples() == 0)
        return;

    // This thread may wait, unlike the audio thread. The length used for the range cannot change
    // before the position is set, and the position is set before the flag, so the first preview
    // block starts at the selection.
    const juce::ScopedLock lock (playbackLock);
    int start = 0, end = 0;
    selectionRange (playbackAudio.getNumSamples(), start, end);
    previewPosition = end - start >= chunkSamples ? start : 0;
    previewing = true;
}

float HarmoraProcessor::playPositionFraction() const
{
    // The position counts samples of the playback copy, so it is divided by that copy's length and
    // not by the loaded take's.
    const int length = take.getPlaybackCopy().getLength();
    return length > 0 ? (float) previewPosition.load() / (float) length : 0.0f;
}

bool HarmoraProcessor::startRender (juce::File& outputFolder, juce::String& error)
{
    if (loadedAudio.getNumSamples() == 0)
    {
        error = stringFromUtf8 ("Carregue um áudio primeiro.");
        return false;
    }

    if (isRendering())
    {
        error = stringFromUtf8 ("Já está gerando.");
        return false;
    }

    // The check for a voice and the renderer work from the same snapshot, so a voice switched off
    // in between cannot leave the render without one.
    const auto settings = readSettings();
    if (std::none_of (std::begin (settings.on), std::end (settings.on), [] (bool on) { return on; }))
    {
        error = "Ligue pelo menos uma voz.";
        return false;
    }

    int start = 0, end = 0;
    // The render takes the loaded audio at its own rate, not the playback copy. Fractions fit
    // both: 0.25 is sample 12000 of 48000 and sample 11025 of 44100.
    selectionRange (loadedAudio.getNumSamples(), start, end);

    juce::AudioBuffer<float> section;
    try
    {
        section.setSize (loadedAudio.getNumChannels(), end - start);
    }
    catch (const std::bad_alloc&)
    {
        error = StemRenderer::outOfMemoryMessage();
        return false;
    }

    for (int c = 0; c < section.getNumChannels(); ++c)
        section.copyFrom (c, 0, loadedAudio, c, start, end - start);

    // The take's name alone would send a second render to the same folder; the time, down to the
    // second, keeps them apart.
    const auto base = juce::File::createLegalFileName (loadedFilePath.getFileNameWithoutExtension());
    const auto stamp = juce::Time::getCurrentTime().formatted (timeStampFormat);
    const auto folder = harmoraDocumentsFolder().getChildFile (base + " - " + stamp);
    outputFolder = folder;

    if (! renderer.isThreadRunning())
        renderer.start (std::move (section), loadedSampleRate, settings, folder);

    return true;
}

bool HarmoraProcessor::startRecording (juce::String& error)
{
    if (isRecording())
        return true;

    if (isRendering())
    {
        error = "Aguarde terminar de gerar o harmora.";
        return false;
    }

    // Negated so that a NaN is refused along with zero and negative rates.
    if (! (currentSampleRate > 0.0))
    {
        error = stringFromUtf8 ("O áudio não está ligado. Confira a placa de som em Options.");
        return false;
    }

    const auto folder = harmoraDocumentsFolder().getChildFile (stringFromUtf8 ("Gravações"));
    // The limits keep the channel count at one or two, even when the host reports no input
    // channels.
    return recorder.start (folder, currentSampleRate, juce::jlimit (1, 2, getTotalNumInputChannels()), error);
}

juce::File HarmoraProcessor::stopRecording()
{
    return recorder.stop();
}

bool HarmoraProcessor::hasUnfinishedRecording() const
{
    return recorder.isUnfinished();
}

double HarmoraProcessor::recordedSeconds() const
{
    return recorder.recordedSeconds();
}

juce::String HarmoraProcessor::recordingProblem() const
{
    return recorder.endProblem();
}

// prepareToPlay() gives the dry line at least one slot even for a latency of zero, so an empty
// line means it has not run.
bool HarmoraProcessor::isPrepared() const { return ! dryDelayL.empty(); }
bool HarmoraProcessor::isRendering() const { return renderer.isThreadRunning(); }
bool HarmoraProcessor::isRecording() const { return recorder.isRecording(); }

// JUCE's plug-in and standalone wrappers call this to create the processor, and the caller owns
// the result.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new HarmoraProcessor();
}
