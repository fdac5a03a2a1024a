/*
 * Drives HarmoraProcessor::startRender and checks both what it refuses and what it leaves on disk.
 * The fixture owns a temporary home and a processor; tests write a take as a WAV file, load it,
 * set voices or a selection, and call startRender, which hands back the folder and any error
 * through its reference arguments. The render runs on the renderer's own thread, so tests that
 * read the files go through waitForRender first, while others act on purpose while it is still
 * running.
 */
#include <gtest/gtest.h>

#include "processor/HarmoraProcessor.h"
#include "tests/support/WrittenFiles.h"

#if JUCE_LINUX
 #include "tests/support/AddressSpaceLimit.h"
#endif

#include <chrono>
#include <regex>
#include <thread>

namespace
{
void setParameter (HarmoraProcessor& processor, const juce::String& id, float value)
{
    // Callers pass a value in the parameter's own range, and the host-facing setter takes one from
    // 0 to 1, hence the conversion. The id must name an existing parameter, since the pointer is
    // used unchecked.
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void switchVoices (HarmoraProcessor& processor, std::initializer_list<int> on)
{
    // Everything goes off first, so the outcome depends neither on the defaults nor on an earlier
    // call. An empty list therefore leaves no voice on.
    for (int v = 0; v < numVoices; ++v)
        setParameter (processor, juce::String (VoiceTable[(size_t) v].id) + "_on", 0.0f);
    for (int v : on)
        setParameter (processor, juce::String (VoiceTable[(size_t) v].id) + "_on", 1.0f);
}

juce::AudioBuffer<float> rampTake (int channels, int length)
{
    // Every sample distinct, so a shifted or mixed-up section shows.
    juce::AudioBuffer<float> take (channels, length);
    // Channel 0 rises from 0 to just under 0.5 and a second channel mirrors it below zero. In a
    // stereo take of 44100 samples, sample 11025 is 0.125 on channel 0 and -0.125 on channel 1, so
    // swapped channels show as well.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            take.setSample (c, i, 0.5f * (float) i / (float) length * (c == 0 ? 1.0f : -1.0f));
    return take;
}

void waitForRender (HarmoraProcessor& processor)
{
    // The deadline turns a render that never finishes into a failure instead of a hung test
    // program.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (2);
    while (! processor.renderer.finished && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    // A fatal assertion in a helper leaves only the helper; the calling test goes on.
    ASSERT_TRUE (processor.renderer.finished.load());
    // The finished flag does not prove that the thread has ended, so its exit is awaited too,
    // before the caller reads files or starts the next render.
    ASSERT_TRUE (processor.renderer.waitForThreadToExit (10000));
}

class RenderStartTest : public testing::Test
{
protected:
    // Goes through a real file because loadAudioFile takes one, and the file's name later shapes
    // the render folder's name. A second call replaces the processor's take, which lets one test
    // move from a short take to a long one.
    void loadTake (const juce::AudioBuffer<float>& take, double rate, const juce::String& fileName = "minha voz.wav")
    {
        const auto file = home.folder.getChildFile ("takes").getChildFile (fileName);
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (writeWav24 (file, take, rate));
        juce::String error;
        ASSERT_TRUE (processor->loadAudioFile (file, error)) << error;
    }

    // Declared before the processor, so the temporary home is there when the processor is
    // constructed and is removed only after the processor has been destroyed.
    TemporaryHome home;
    // Held by pointer so that a test can destroy the processor early, in the middle of a render.
    std::unique_ptr<HarmoraProcessor> processor = std::make_unique<HarmoraProcessor>();
};
}

TEST_F (RenderStartTest, RefusalsComeInOrderAndStartNothing)
{
    // A marker path: a refused start must leave the caller's folder variable as it was.
    juce::File folder ("/untouched");
    juce::String error;

    // Neither a take nor a voice is present now, so two refusals apply at once, and the message
    // shows that the missing take is reported first.
    switchVoices (*processor, {});
    EXPECT_FALSE (processor->startRender (folder, error));
    EXPECT_EQ (error, juce::String::fromUTF8 (u8"Carregue um áudio primeiro."));

    // With a take loaded and the voices still off, the next refusal in the order comes up.
    loadTake (rampTake (1, 4800), 48000.0);
    EXPECT_FALSE (processor->startRender (folder, error));
    EXPECT_EQ (error, "Ligue pelo menos uma voz.");
    EXPECT_EQ (folder, juce::File ("/untouched"));
    EXPECT_FALSE (processor->renderer.isThreadRunning());
    // A refusal creates nothing on disk, not even the documents folder.
    EXPECT_FALSE (home.documents().exists());

    // A render long enough to be still running at the next call.
    loadTake (rampTake (1, 48000 * 30), 48000.0);
    switchVoices (*processor, { 2 });
    ASSERT_TRUE (processor->startRender (folder, error));
    // The successful start has replaced the marker path; this copy shows whether the refused
    // second call changes it.
    const auto running = folder;
    error.clear();

    // With the voices off again, both the running render and the missing voice would refuse the
    // start. The running render has to be the one reported.
    switchVoices (*processor, {});
    EXPECT_FALSE (processor->startRender (folder, error));
    EXPECT_EQ (error, juce::String::fromUTF8 (u8"Já está gerando."));
    EXPECT_EQ (folder, running);
}

TEST_F (RenderStartTest, TheFolderIsNamedAfterTheTakesFileAndTheTime)
{
    struct Case
    {
        const char* fileName;
        const char* base;
    };

    // Only the last extension is dropped, so "voz.final.wav" keeps "voz.final". A name that is
    // nothing but an extension stays whole rather than giving an empty base.
    const Case cases[] {
        { "minha voz.wav", "minha voz" },
        { "voz.final.wav", "voz.final" },
        { ".wav", ".wav" },
        // Characters that are no part of a legal file name go; which of them a take's file
        // name can hold at all depends on the system.
#if JUCE_WINDOWS
        { "a#b;c@d.wav", "abcd" },
#else
        { "a:b?c.wav", "abc" },
#endif
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        loadTake (rampTake (1, 480), 48000.0, c.fileName);

        // Taken before the start, as the lower end for the time stamp in the folder's name.
        const auto before = juce::Time::getCurrentTime();
        juce::File folder;
        juce::String error;
        ASSERT_TRUE (processor->startRender (folder, error));
        EXPECT_EQ (error, "");
        waitForRender (*processor);

        EXPECT_EQ (folder.getParentDirectory(), home.documents().getChildFile ("Harmora"));
        const auto name = folder.getFileName();
        ASSERT_TRUE (name.startsWith (juce::String (c.base) + " - ")) << name;
        // Cuts after the last separator, which leaves just the date and time.
        const auto stamp = name.fromLastOccurrenceOf (" - ", false, false);
        EXPECT_TRUE (std::regex_match (stamp.toStdString(), std::regex (R"(\d{4}-\d{2}-\d{2} \d{6})"))) << stamp;
        // The clock can tick over between the reading above and the naming of the folder, so the
        // stamp may match the second on either side of the render.
        const auto fromSecond = before.formatted ("%Y-%m-%d %H%M%S");
        const auto toSecond = juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H%M%S");
        EXPECT_TRUE (stamp == fromSecond || stamp == toSecond) << stamp;
        EXPECT_TRUE (folder.getChildFile ("00 Voz Original.wav").existsAsFile());
        EXPECT_EQ (processor->renderer.writtenFiles.getFirst().getParentDirectory(), folder);
    }
}

TEST_F (RenderStartTest, RendersTheSelectedSectionAtTheTakesOwnRate)
{
    // The device runs at 48000 Hz and the take at 44100 Hz, so files at 44100 Hz can only come
    // from the take's own rate.
    processor->prepareToPlay (48000.0, 512);
    const auto take = rampTake (2, 44100);
    loadTake (take, 44100.0);

    // The edges are fractions of the take, the expected start and length are in samples. For 0.75
    // to 0.25 of 44100 samples, the smaller edge gives start 11025 and the distance of one half
    // gives length 22050. The second case is 63 samples wide, one short of the minimum.
    struct Case
    {
        float from, to;
        int start, length;
    };

    // A selection narrower than 64 samples renders the whole take; edges in either order.
    const Case cases[] {
        { 0.75f, 0.25f, 11025, 22050 },
        { 0.5f, 0.5f + 63.0f / 44100.0f, 0, 44100 },
        { 0.0f, 0.0f, 0, 44100 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " .. " + juce::String (c.to));
        processor->selectionStart = c.from;
        processor->selectionEnd = c.to;

        juce::File folder;
        juce::String error;
        ASSERT_TRUE (processor->startRender (folder, error));
        waitForRender (*processor);
        ASSERT_EQ (processor->renderer.errorMessage, "");

        for (const auto& file : processor->renderer.writtenFiles)
        {
            const auto wav = readWav (file);
            EXPECT_EQ (wav.sampleRate, 44100.0) << file.getFileName();
            EXPECT_EQ (wav.audio.getNumSamples(), c.length) << file.getFileName();
        }

        const auto original = readWav (folder.getChildFile ("00 Voz Original.wav"));
        // Fatal, because the loop below reads samples up to this length.
        ASSERT_EQ (original.audio.getNumSamples(), c.length);
        // Every 97th sample is enough and keeps the loop short. Neighbouring samples of the ramp
        // differ by 0.5 / 44100, about 0.000011, far more than one 24-bit step, so even a shift by
        // one sample fails.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.length; i += 97)
                ASSERT_NEAR (original.audio.getSample (ch, i), take.getSample (ch, c.start + i), pcm24Step) << i;
    }
}

TEST_F (RenderStartTest, DestroyingTheProcessorDuringTheBlocksLeavesAnEmptyFolder)
{
    // A full minute of audio keeps the render busy long enough to be interrupted early.
    loadTake (rampTake (1, 48000 * 60), 48000.0);
    juce::File folder;
    juce::String error;
    ASSERT_TRUE (processor->startRender (folder, error));

    // Yields instead of sleeping, to notice the first progress as soon as possible; the deadline
    // ends the wait if there is none.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (processor->renderer.progress.load() == 0.0f && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_GT (processor->renderer.progress.load(), 0.0f);
    // Makes sure the render is still in its first half, as the expectation of an empty folder
    // holds for an early interruption.
    ASSERT_LT (processor->renderer.progress.load(), 0.5f);

    // Destroys the processor while its renderer is at work. The folder made at the start stays
    // behind, without a partly written file in it.
    processor.reset();

    EXPECT_TRUE (folder.isDirectory());
    EXPECT_TRUE (fileNamesIn (folder).isEmpty());
}

// Linux only: the failing allocation comes from an address-space resource limit, which
// Windows does not have.
#if JUCE_LINUX
TEST_F (RenderStartTest, ASectionThatCannotBeCopiedEndsWithAnErrorBeforeAnyFile)
{
    // The section is copied for the renderer's thread; 16 MB beyond what the process maps
    // leave room for nothing of 150 s (29 MB).
    loadTake (rampTake (1, 48000 * 150), 48000.0);
    juce::File folder;
    juce::String error;
    // Starts as true, so the check below passes only if the call itself returned false.
    bool started = true;
    {
        // The inner block confines the limit object to this one call, since the checks that follow
        // need memory of their own.
        const AddressSpaceLimit limit (16LL * 1024 * 1024);
        ASSERT_TRUE (limit.set());
        started = processor->startRender (folder, error);
    }

    // Running out of memory has to come back as an ordinary refusal with a message, with no
    // exception, thread or folder left from the attempt.
    EXPECT_FALSE (started);
    EXPECT_EQ (error, juce::String::fromUTF8 (u8"Memória insuficiente para gerar as stems. Selecione um trecho menor."));
    EXPECT_FALSE (processor->renderer.isThreadRunning());
    EXPECT_FALSE (home.documents().getChildFile ("Harmora").exists());
}
#endif
