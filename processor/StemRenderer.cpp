#include "processor/StemRenderer.h"

#include "engine/HarmonyEngine.h"
#include "engine/UsableSamples.h"
#include "processor/Parameters.h"
#include "processor/StemFile.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <vector>

namespace
{
constexpr int blockSize = 64;
// The blocks take this share of the progress; closing the files takes the rest.
constexpr float blockPhaseShare = 0.9f;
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

    // A render of the same take within the same second shares this folder: stems of voices
    // that were on then and are off now would not belong to this render's mix.
    for (int v = 0; v < numVoices; ++v)
        if (! settings.on[v])
            outputFolder.getChildFile (stemFileName (v)).deleteFile();

    // In table order: the original, the enabled voices, the mix. When one fails, it and
    // the stems after it go and the ones before it are still completed.
    std::array<int, numVoices> voiceOfStem {};
    juce::StringArray names { originalStemName };
    for (int v = 0; v < numVoices; ++v)
        if (settings.on[v])
        {
            voiceOfStem[(size_t) names.size() - 1] = v;
            names.add (stemFileName (v));
        }
    names.add (mixStemName);
    const int voiceStems = names.size() - 2;

    std::vector<std::unique_ptr<StemFile>> stems;
    for (const auto& name : names)
    {
        auto stem = std::make_unique<StemFile>();
        if (! stem->open (outputFolder.getChildFile (name), sampleRate, errorMessage))
            break;
        stems.push_back (std::move (stem));
    }
    int kept = (int) stems.size();

    const auto drop = [&] (int from)
    {
        for (int s = from; s < kept; ++s)
            stems[(size_t) s]->discard();
        kept = std::min (kept, from);
    };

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

    int filled = 0;  // samples in the slice being put together
    const auto writeSlices = [&]
    {
        for (int s = 0; s < kept; ++s)
            if (! stems[(size_t) s]->writeSlice (filled, errorMessage))
                drop (s);
        filled = 0;
    };

    for (juce::int64 offset = 0; offset < total && kept > 0; offset += blockSize)
    {
        if (threadShouldExit())
        {
            stems.clear();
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

            stems[0]->slice (0)[filled] = usableOrSilence (source.getSample (0, (int) j));
            stems[0]->slice (1)[filled] = usableOrSilence (source.getSample (channels > 1 ? 1 : 0, (int) j));

            // Unit gain, no normalisation: the writer clips what goes beyond full scale.
            float mixLeft = 0.0f, mixRight = 0.0f;
            for (int s = 1; s <= voiceStems; ++s)
            {
                const int v = voiceOfStem[(size_t) s - 1];
                mixLeft += left[v][i];
                mixRight += right[v][i];
                if (s < kept)
                {
                    stems[(size_t) s]->slice (0)[filled] = left[v][i];
                    stems[(size_t) s]->slice (1)[filled] = right[v][i];
                }
            }
            if (voiceStems + 1 < kept)
            {
                stems[(size_t) voiceStems + 1]->slice (0)[filled] = mixLeft;
                stems[(size_t) voiceStems + 1]->slice (1)[filled] = mixRight;
            }

            if (++filled == StemFile::sliceSamples)
                writeSlices();
        }

        progress = (float) (offset + n) * blockPhaseShare / (float) total;
    }

    if (filled > 0)
        writeSlices();

    for (int s = 0; s < kept; ++s)
    {
        if (threadShouldExit())
        {
            stems.clear();
            cancelRender();
            return;
        }

        if (! stems[(size_t) s]->finish (errorMessage))
        {
            drop (s);
            break;
        }
        writtenFiles.add (stems[(size_t) s]->file());
    }

    if (errorMessage.isEmpty())
        progress = 1.0f;
}

void StemRenderer::cancelRender()
{
    // However far the render got, a cancelled one leaves no stem behind.
    for (const auto& file : writtenFiles)
        file.deleteFile();
    writtenFiles.clear();
    errorMessage = "Cancelado.";
}
