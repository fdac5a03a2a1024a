#include "processor/StemRenderer.h"

#include "engine/HarmonyEngine.h"
#include "processor/Parameters.h"
#include "processor/TakeBuffers.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>

namespace
{
constexpr int blockSize = 64;
constexpr int streamBufferBytes = 32768;
constexpr int bitsPerSample = 24;
constexpr float blockPhaseShare = 0.9f;
// A stem is written in this many slices, with a look at the stop request before each:
// a small share of even the longest stem, and as many steps whatever its length.
constexpr int writeSlices = 64;
}

juce::String stemFileName (int voice)
{
    return juce::String::formatted ("%02d ", voice + 1) + stemFileNames[(size_t) voice] + ".wav";
}

juce::String StemRenderer::outOfMemoryMessage()
{
    return stringFromUtf8 ("Memória insuficiente para gerar as stems. Selecione um trecho menor.");
}

StemRenderer::StemRenderer() : juce::Thread ("Harmora - gerar stems") {}

StemRenderer::~StemRenderer()
{
    stopThread (10000);
}

void StemRenderer::start (juce::AudioBuffer<float> section, double rate, const HarmonySettings& snapshot, const juce::File& folder)
{
    source = std::move (section);
    sampleRate = rate;
    settings = snapshot;
    outputFolder = folder;
    writtenFiles.clear();
    errorMessage.clear();
    progress = 0.0f;
    finished = false;
    startThread();
}

void StemRenderer::run()
{
    try
    {
        render();
    }
    catch (const std::bad_alloc&)
    {
        errorMessage = outOfMemoryMessage();
    }

    finished = true;
}

void StemRenderer::render()
{
    const int length = source.getNumSamples();
    const int channels = source.getNumChannels();

    if (length < 1 || channels < 1)
    {
        errorMessage = "Nenhum trecho selecionado.";
        return;
    }

    if (outputFolder.createDirectory().failed())
    {
        errorMessage = stringFromUtf8 ("Não foi possível criar a pasta de saída.");
        return;
    }

    // The engine is large (five shifters); keep it off the thread's stack.
    auto engine = std::make_unique<HarmonyEngine>();
    engine->prepare (sampleRate);
    const int latency = engine->getLatencySamples();
    const juce::int64 total = (juce::int64) length + latency;

    // Every buffer up front, so that a section too long for memory fails before any file.
    std::array<juce::AudioBuffer<float>, numVoices> stems;
    for (int v = 0; v < numVoices; ++v)
        if (settings.on[v])
        {
            stems[(size_t) v].setSize (2, length);
            stems[(size_t) v].clear();
        }

    juce::AudioBuffer<float> original (2, length);
    juce::AudioBuffer<float> mix (2, length);
    mix.clear();

    float mono[blockSize];
    float left[numVoices][blockSize];
    float right[numVoices][blockSize];
    float* leftPointers[numVoices];
    float* rightPointers[numVoices];
    for (int v = 0; v < numVoices; ++v)
    {
        leftPointers[v] = left[v];
        rightPointers[v] = right[v];
    }

    for (juce::int64 offset = 0; offset < total; offset += blockSize)
    {
        if (threadShouldExit())
        {
            cancelRender();
            return;
        }

        const int n = (int) std::min<juce::int64> (blockSize, total - offset);

        // Past the section's end the engine is fed silence, so the voices' tails come out.
        for (int i = 0; i < n; ++i)
        {
            const juce::int64 s = offset + i;
            float sum = 0.0f;
            if (s < length)
                for (int c = 0; c < channels; ++c)
                    sum += source.getSample (c, (int) s);
            mono[i] = s < length ? sum / (float) channels : 0.0f;
        }

        for (int v = 0; v < numVoices; ++v)
        {
            std::fill (left[v], left[v] + n, 0.0f);
            std::fill (right[v], right[v] + n, 0.0f);
        }

        engine->process (mono, n, settings, leftPointers, rightPointers);

        // Output sample offset + i belongs to section sample offset + i - latency.
        for (int i = 0; i < n; ++i)
        {
            const juce::int64 j = offset + i - latency;
            if (j < 0 || j >= length)
                continue;

            for (int v = 0; v < numVoices; ++v)
                if (settings.on[v])
                {
                    stems[(size_t) v].setSample (0, (int) j, left[v][i]);
                    stems[(size_t) v].setSample (1, (int) j, right[v][i]);
                }
        }

        progress = (float) (offset + n) * blockPhaseShare / (float) total;
    }

    // A render of the same take within the same second shares this folder: stems of voices
    // that were on then and are off now would not belong to this render's mix.
    for (int v = 0; v < numVoices; ++v)
        if (! settings.on[v])
            outputFolder.getChildFile (stemFileName (v)).deleteFile();

    original.copyFrom (0, 0, source, 0, 0, length);
    original.copyFrom (1, 0, source, channels > 1 ? 1 : 0, 0, length);
    silenceUnusableSamples (original);

    if (! writeWav (outputFolder.getChildFile (originalStemName), original))
        return;

    for (int v = 0; v < numVoices; ++v)
    {
        if (! settings.on[v])
            continue;

        if (! writeWav (outputFolder.getChildFile (stemFileName (v)), stems[(size_t) v]))
            return;

        // Unit gain, no normalisation: the writer clips what goes beyond full scale.
        for (int c = 0; c < 2; ++c)
            mix.addFrom (c, 0, stems[(size_t) v], c, 0, length);
    }

    if (writeWav (outputFolder.getChildFile (mixStemName), mix))
        progress = 1.0f;
}

bool StemRenderer::writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer)
{
    const auto name = file.getFileName();

    // An earlier file of this name is replaced, never appended to.
    file.deleteFile();

    auto stream = std::make_unique<juce::FileOutputStream> (file, streamBufferBytes);
    if (stream->failedToOpen())
    {
        errorMessage = stringFromUtf8 ("Não foi possível gravar ") + name;
        return false;
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), bitsPerSample, {}, 0));
    if (writer == nullptr)
    {
        errorMessage = "Erro ao criar " + name;
        return false;
    }
    auto* fileStream = stream.release();    // the writer owns it now

    // In slices, so that a stop request, which comes from the processor's deletion, ends
    // the render at once instead of after every remaining stem.
    const int length = buffer.getNumSamples();
    const int slice = std::max (1, (length + writeSlices - 1) / writeSlices);
    bool written = true;
    for (int start = 0; written && start < length; start += slice)
    {
        if (threadShouldExit())
        {
            writer.reset();
            file.deleteFile();
            cancelRender();
            return false;
        }

        written = writer->writeFromAudioSampleBuffer (buffer, start, std::min (slice, length - start));
    }

    // The stream's last buffered bytes and the final header reach the disk only when they
    // are flushed, and a full disk may take them only in part: the file must then be as
    // long as what was written into it.
    written = written && writer->flush();
    if (written)
    {
        fileStream->flush();
        written = fileStream->getStatus().wasOk() && file.getSize() == fileStream->getPosition();
    }

    if (! written)
    {
        // A stem cut short would load as one that is complete.
        writer.reset();
        file.deleteFile();
        errorMessage = "Erro ao gravar " + name;
        return false;
    }

    writtenFiles.add (file);
    return true;
}

void StemRenderer::cancelRender()
{
    // However far the render got, a cancelled one leaves no stem behind.
    for (const auto& file : writtenFiles)
        file.deleteFile();
    writtenFiles.clear();
    errorMessage = "Cancelado.";
}
