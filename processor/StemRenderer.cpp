#include "processor/StemRenderer.h"

#include "engine/HarmonyEngine.h"
#include "engine/UsableSamples.h"
#include "processor/Parameters.h"
#include "processor/StemFile.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace
{
constexpr int blockSize = 64;
constexpr int readBufferBytes = 1 << 18;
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

StemRenderer::StemRenderer (int maxVoiceThreads)
    : juce::Thread ("Harmora - gerar stems"),
      voiceThreads (std::max (1, maxVoiceThreads))
{
}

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

// One enabled voice, rendered by an engine of its own in which only
// that voice is on: a voice depends on the input and the tracked note alone, never on the
// other voices, so its stem is the same as from one engine running them all.
struct StemRenderer::VoiceJob
{
    int stem = 0;   // its place among the render's stems
    int voice = 0;
    std::unique_ptr<HarmonyEngine> engine;
    StemFile* file = nullptr;
    juce::String error;
    std::atomic<juce::int64> done { 0 };  // output samples written
};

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

    // A render of the same take within the same second shares this folder: stems of voices
    // that were on then and are off now would not belong to this render's mix.
    for (int v = 0; v < numVoices; ++v)
        if (! settings.on[v])
            outputFolder.getChildFile (stemFileName (v)).deleteFile();

    // In table order: the original, the enabled voices, the mix. When one fails, it and
    // the stems after it go and the ones before it are still completed.
    juce::StringArray names { originalStemName };
    jobs.clear();
    for (int v = 0; v < numVoices; ++v)
        if (settings.on[v])
        {
            jobs.push_back (std::make_unique<VoiceJob>());
            jobs.back()->stem = names.size();
            jobs.back()->voice = v;
            names.add (stemFileName (v));
        }
    names.add (mixStemName);
    const int mixStem = names.size() - 1;

    std::vector<std::unique_ptr<StemFile>> stems;
    for (const auto& name : names)
    {
        auto stem = std::make_unique<StemFile>();
        if (! stem->open (outputFolder.getChildFile (name), sampleRate, errorMessage))
            break;
        stems.push_back (std::move (stem));
    }
    firstFailure = (int) stems.size();

    std::vector<std::thread> workers;

    // Whichever way the render ends, no voice thread outlives the stems it writes into.
    const juce::ScopeGuard joinVoices { [this, &workers]
    {
        if (! workers.empty())
            lowerFirstFailure (0);
        for (auto& worker : workers)
            worker.join();
        workers.clear();
        jobs.clear();
    } };

    // The engines are large (five shifters each); keep them off the threads' stacks.
    jobs.erase (std::remove_if (jobs.begin(), jobs.end(), [this] (const auto& job) { return job->stem >= firstFailure; }), jobs.end());
    for (auto& job : jobs)
    {
        job->engine = std::make_unique<HarmonyEngine>();
        job->engine->prepare (sampleRate);
        job->file = stems[(size_t) job->stem].get();
    }

    nextJob = 0;
    workers.reserve ((size_t) voiceThreads);
    for (size_t t = 0; t < std::min ((size_t) voiceThreads, jobs.size()); ++t)
    {
        try
        {
            workers.emplace_back ([this] { renderVoices(); });
        }
        catch (const std::system_error&)
        {
            break;
        }
    }

    juce::String originalError;
    if (firstFailure > 0)
        writeOriginal (*stems[0], originalError);

    // Without any thread of their own, the voices are rendered on this one.
    if (workers.empty())
        renderVoices();
    for (auto& worker : workers)
        worker.join();
    workers.clear();

    if (threadShouldExit())
    {
        stems.clear();
        cancelRender();
        return;
    }

    const int failed = firstFailure;
    if (failed < (int) stems.size())
        errorMessage = failed == 0 ? originalError : jobs[(size_t) failed - 1]->error;
    for (int s = failed; s < (int) stems.size(); ++s)
        stems[(size_t) s]->discard();
    int kept = failed;
    progress = blockPhaseShare;

    for (int s = 0; s < std::min (kept, mixStem); ++s)
    {
        if (! stems[(size_t) s]->finish (errorMessage))
        {
            for (int t = s + 1; t < kept; ++t)
                stems[(size_t) t]->discard();
            kept = s;
            break;
        }
        writtenFiles.add (stems[(size_t) s]->file());
    }

    if (kept > mixStem)
    {
        if (writeMix (*stems[(size_t) mixStem]))
            writtenFiles.add (stems[(size_t) mixStem]->file());
        else if (threadShouldExit())
        {
            stems.clear();
            cancelRender();
            return;
        }
    }

    if (errorMessage.isEmpty())
        progress = 1.0f;
}

void StemRenderer::renderVoices()
{
    for (size_t j = nextJob++; j < jobs.size(); j = nextJob++)
        renderVoice (*jobs[j]);
}

void StemRenderer::renderVoice (VoiceJob& job)
{
    const int length = source.getNumSamples();
    const int channels = source.getNumChannels();
    const int latency = job.engine->getLatencySamples();
    const juce::int64 total = (juce::int64) length + latency;

    auto only = settings;
    for (int v = 0; v < numVoices; ++v)
        only.on[v] = v == job.voice;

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
    const auto writeSlice = [&]
    {
        if (! job.file->writeSlice (filled, job.error))
        {
            lowerFirstFailure (job.stem);
            return false;
        }
        job.done += filled;
        filled = 0;
        publishBlockProgress();
        return true;
    };

    for (juce::int64 offset = 0; offset < total; offset += blockSize)
    {
        // A failed stem before this one drops it, and a stop request drops them all.
        if (threadShouldExit() || firstFailure <= job.stem)
            return;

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

        std::fill (left[job.voice], left[job.voice] + n, 0.0f);
        std::fill (right[job.voice], right[job.voice] + n, 0.0f);
        job.engine->process (mono, n, only, leftPointers, rightPointers);

        // Output sample offset + i belongs to section sample offset + i - latency.
        for (int i = 0; i < n; ++i)
        {
            const juce::int64 j = offset + i - latency;
            if (j < 0 || j >= length)
                continue;

            job.file->slice (0)[filled] = left[job.voice][i];
            job.file->slice (1)[filled] = right[job.voice][i];
            if (++filled == StemFile::sliceSamples && ! writeSlice())
                return;
        }
    }

    if (filled > 0)
        writeSlice();
}

void StemRenderer::writeOriginal (StemFile& file, juce::String& error)
{
    const int length = source.getNumSamples();
    const int right = source.getNumChannels() > 1 ? 1 : 0;

    for (int start = 0; start < length; start += StemFile::sliceSamples)
    {
        if (threadShouldExit() || firstFailure <= 0)
            return;

        const int n = std::min (StemFile::sliceSamples, length - start);
        std::transform (source.getReadPointer (0, start), source.getReadPointer (0, start) + n, file.slice (0), usableOrSilence);
        std::transform (source.getReadPointer (right, start), source.getReadPointer (right, start) + n, file.slice (1), usableOrSilence);
        if (! file.writeSlice (n, error))
        {
            lowerFirstFailure (0);
            return;
        }
    }
}

bool StemRenderer::writeMix (StemFile& file)
{
    // Unit gain, no normalisation: the sum of the voices as their stems hold them, which
    // the writer clips where it goes beyond full scale.
    juce::WavAudioFormat wav;
    std::vector<std::unique_ptr<juce::AudioFormatReader>> readers;
    for (const auto& written : writtenFiles)
        if (written.getFileName() != originalStemName)
            readers.emplace_back (wav.createReaderFor (new juce::BufferedInputStream (new juce::FileInputStream (written), readBufferBytes, true), true));

    juce::AudioBuffer<float> voice (2, StemFile::sliceSamples);
    const int length = source.getNumSamples();
    juce::String error;
    for (int start = 0; start < length; start += StemFile::sliceSamples)
    {
        if (threadShouldExit())
            return false;

        const int n = std::min (StemFile::sliceSamples, length - start);
        std::fill (file.slice (0), file.slice (0) + n, 0.0f);
        std::fill (file.slice (1), file.slice (1) + n, 0.0f);
        for (auto& reader : readers)
        {
            if (reader == nullptr || ! reader->read (&voice, 0, n, start, true, true))
            {
                errorMessage = "Erro ao gravar " + mixStemName;
                file.discard();
                return false;
            }
            juce::FloatVectorOperations::add (file.slice (0), voice.getReadPointer (0), n);
            juce::FloatVectorOperations::add (file.slice (1), voice.getReadPointer (1), n);
        }

        if (! file.writeSlice (n, error))
        {
            errorMessage = error;
            return false;
        }
    }

    return file.finish (errorMessage);
}

void StemRenderer::lowerFirstFailure (int stem)
{
    int now = firstFailure.load();
    while (stem < now && ! firstFailure.compare_exchange_weak (now, stem))
    {
    }
}

void StemRenderer::publishBlockProgress()
{
    juce::int64 done = 0;
    for (const auto& job : jobs)
        done += job->done.load();
    const float share = (float) done * blockPhaseShare / ((float) source.getNumSamples() * (float) jobs.size());

    // Several threads publish; the figure only ever grows.
    float now = progress.load();
    while (share > now && ! progress.compare_exchange_weak (now, share))
    {
    }
}

void StemRenderer::cancelRender()
{
    // However far the render got, a cancelled one leaves no stem behind.
    for (const auto& file : writtenFiles)
        file.deleteFile();
    writtenFiles.clear();
    errorMessage = "Cancelado.";
}
