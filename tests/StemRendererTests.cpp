/*
 * Drives the stem render job over synthetic sung sections and checks the WAV files it leaves on
 * disk. Each test hands a section and a choice of voices to a renderer thread, then looks at three
 * things together: the files in a folder under a temporary home, the list of files the renderer
 * reports, and its error text and progress. Tests of a finished render first wait for the finished
 * flag and for the thread to exit, while the cancellation tests stop or destroy the renderer
 * halfway. Expected audio comes from the section itself, from sums of the written stems, or from a
 * second render.
 */
#include <gtest/gtest.h>

#include "processor/StemRenderer.h"
#include "tests/SungTone.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/VoiceSettings.h"
#include "tests/support/WrittenFiles.h"

#if JUCE_LINUX
 #include "tests/support/AddressSpaceLimit.h"
#endif

#include <algorithm>
#include <chrono>
#include <vector>
#include <thread>

namespace
{
// Channel 0 carries the tone at full level and a second channel the same tone at half, so swapped
// or merged sides show up in a comparison. The length is seconds times rate: 0.1 s at 48000 Hz
// gives 4800 samples.
juce::AudioBuffer<float> sungSection (int channels, double rate, double seconds)
{
    const auto tone = SungTone().render (rate, seconds);
    juce::AudioBuffer<float> buffer (channels, (int) tone.size());
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, tone[(size_t) i] * (c == 0 ? 1.0f : 0.5f));
    return buffer;
}

// Polls once a millisecond and returns false on a time-out instead of failing, so callers wrap it
// in ASSERT_TRUE. The condition is tested before the deadline, so one that already holds succeeds
// whatever the timeout.
bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 120000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

// The render job run directly on a renderer of the test's own.
class StemRendererTest : public testing::Test
{
protected:
    // Returns while the thread is still running. The section is moved all the way into the
    // renderer call, so that a section of 90 s is not copied here.
    void startRender (juce::AudioBuffer<float> section, const HarmonySettings& settings, double rate = 48000.0)
    {
        renderer.start (std::move (section), rate, settings, folder);
    }

    // A failed ASSERT in this helper returns from the helper only: the test is marked as failed,
    // but its body goes on after the call.
    void render (juce::AudioBuffer<float> section, const HarmonySettings& settings, double rate = 48000.0)
    {
        startRender (std::move (section), settings, rate);
        ASSERT_TRUE (waitUntil ([this] { return renderer.finished.load(); }));
        // The flag is raised by the thread while it still runs, so the exit is awaited too before
        // a test reads the error text and the file list or starts the renderer again.
        ASSERT_TRUE (renderer.waitForThreadToExit (10000));
    }

    juce::StringArray writtenNames() const
    {
        juce::StringArray names;
        for (const auto& file : renderer.writtenFiles)
            names.add (file.getFileName());
        return names;
    }

    // The order of these three members matters. The folder is built from the home, so the home
    // must come first, and the renderer comes last so that it is destroyed before the home deletes
    // its files.
    TemporaryHome home;
    juce::File folder = home.documents().getChildFile ("Harmora").getChildFile ("voz - 2024-05-01 101500");
    StemRenderer renderer;
};

// Where a channel's sound starts: the centre of the first 2 ms window whose RMS reaches a
// quarter of its peak. Independent of the waveform, which the shift changes; a higher
// share would measure how steeply the attack rises, not where it starts.
int onsetOf (const juce::AudioBuffer<float>& buffer, int channel)
{
    // 96 samples are 2 ms at 48000 Hz only. The buffer needs at least that many, because the
    // maximum below is taken from a list that must not be empty.
    const int window = 96;
    std::vector<float> rms;
    for (int start = 0; start + window <= buffer.getNumSamples(); ++start)
        rms.push_back (buffer.getRMSLevel (channel, start, window));

    const float threshold = 0.25f * *std::max_element (rms.begin(), rms.end());
    // The index is the window's first sample, so half a window is added to reach its centre: a
    // window that starts at 11990 reports 12038. A silent channel has a threshold of 0 and reports
    // 48, not -1.
    for (size_t i = 0; i < rms.size(); ++i)
        if (rms[i] >= threshold)
            return (int) i + window / 2;
    return -1;
}
}

// A voice's number in the file name is its index plus one, so voice 2 writes "03 3a Acima.wav".
// The original, 00, and the mix, 99, are there whatever the voices.
TEST_F (StemRendererTest, RendersTheStemsOfTheEnabledVoicesInTableOrder)
{
    struct Case
    {
        std::initializer_list<int> voices;
        juce::StringArray names;
    };

    const Case cases[] {
        { { 2, 3 }, { "00 Voz Original.wav", "03 3a Acima.wav", "04 5a Acima.wav", "99 Harmora Completo.wav" } },
        { { 0, 2, 4 }, { "00 Voz Original.wav", "01 8a Abaixo.wav", "03 3a Acima.wav", "05 8a Acima.wav", "99 Harmora Completo.wav" } },
        { { 1 }, { "00 Voz Original.wav", "02 3a Abaixo.wav", "99 Harmora Completo.wav" } },
        { { 0, 1, 2, 3, 4 }, { "00 Voz Original.wav", "01 8a Abaixo.wav", "02 3a Abaixo.wav", "03 3a Acima.wav",
                               "04 5a Acima.wav", "05 8a Acima.wav", "99 Harmora Completo.wav" } },
    };

    for (const auto& c : cases)
    {
        // The cases share one folder and one renderer, so the folder goes first: a stem left by
        // the case before could otherwise hide one that was not written.
        folder.deleteRecursively();
        render (sungSection (2, 48000.0, 0.2), settingsWithVoices (c.voices));

        SCOPED_TRACE (c.names.joinIntoString (", "));
        EXPECT_EQ (writtenNames(), c.names);
        // The reported list must match in the order of the table, while the folder listing comes
        // back sorted, so that one is compared with a sorted copy.
        auto sorted = c.names;
        sorted.sort (false);
        EXPECT_EQ (fileNamesIn (folder), sorted);
        EXPECT_EQ (renderer.errorMessage, "");
        EXPECT_EQ (renderer.progress.load(), 1.0f);

        for (const auto& file : renderer.writtenFiles)
            EXPECT_EQ (file.getParentDirectory(), folder);
    }
}

TEST_F (StemRendererTest, EveryStemIsStereo24BitAtTheTakesRateAndExactlyTheSectionsLength)
{
    struct Case
    {
        int channels;
        double rate;
        int length;
    };

    // The lengths include a single sample, both neighbours of 64 and 64 itself, and 9601, which is
    // 150 times 64 plus 1. A render that padded or cut its output to such a multiple would miss
    // the exact length.
    const Case cases[] {
        { 1, 48000.0, 1 },
        { 2, 44100.0, 63 },
        { 1, 96000.0, 64 },
        { 2, 22050.0, 65 },
        { 2, 48000.0, 9601 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.length) + " samples at " + juce::String (c.rate));
        folder.deleteRecursively();

        juce::AudioBuffer<float> section (c.channels, c.length);
        // The tone's length is truncated to whole samples, and dividing by the rate and
        // multiplying again may land just below the wanted count. The extra 10 ms, 220 samples at
        // 22050 Hz, ensure that the copy below never reads past the end.
        const auto tone = SungTone().render (c.rate, (double) c.length / c.rate + 0.01);
        for (int ch = 0; ch < c.channels; ++ch)
            section.copyFrom (ch, 0, tone.data(), c.length);

        render (std::move (section), settingsWithVoices ({ 0, 2, 3 }), c.rate);
        // Three voices, the original and the mix.
        ASSERT_EQ (renderer.writtenFiles.size(), 5);

        for (const auto& file : renderer.writtenFiles)
        {
            SCOPED_TRACE (file.getFileName());
            const auto wav = readWav (file);
            ASSERT_TRUE (wav.opened);
            EXPECT_EQ (wav.channels, 2);
            EXPECT_EQ (wav.bitsPerSample, 24);
            EXPECT_EQ (wav.sampleRate, c.rate);
            EXPECT_EQ (wav.audio.getNumSamples(), c.length);
        }
    }
}

TEST_F (StemRendererTest, TheOriginalStemIsTheSectionOnBothSidesOfAMonoTakeAndAsItIsOfAStereoOne)
{
    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        const auto section = sungSection (channels, 48000.0, 0.3);
        // The second pass writes over the files of the first, so the mono take's stem is read and
        // compared before the loop comes round.
        render (section, settingsWithVoices ({ 3 }));

        const auto original = readWav (folder.getChildFile ("00 Voz Original.wav"));
        ASSERT_EQ (original.audio.getNumSamples(), section.getNumSamples());

        for (int i = 0; i < section.getNumSamples(); ++i)
        {
            ASSERT_NEAR (original.audio.getSample (0, i), section.getSample (0, i), pcm24Step) << i;
            // For a mono take this index is 0, so the right side is compared with the only
            // channel. For a stereo take it is 1, the channel at half level, which a copy of the
            // left side would not match.
            ASSERT_NEAR (original.audio.getSample (1, i), section.getSample (channels - 1, i), pcm24Step) << i;
        }

        if (channels == 1)
        {
            // Both sides of a mono take must be identical, which is stricter than each being
            // within one step of the section.
            for (int i = 0; i < section.getNumSamples(); ++i)
                ASSERT_EQ (original.audio.getSample (0, i), original.audio.getSample (1, i)) << i;
        }
    }
}

TEST_F (StemRendererTest, TheCompleteStemIsTheSumOfTheVoiceStems)
{
    render (sungSection (1, 48000.0, 0.5), settingsWithVoices ({ 0, 2, 4 }));

    const auto mix = readWav (folder.getChildFile ("99 Harmora Completo.wav"));
    const WavContents voices[] { readWav (folder.getChildFile ("01 8a Abaixo.wav")),
                                 readWav (folder.getChildFile ("03 3a Acima.wav")),
                                 readWav (folder.getChildFile ("05 8a Acima.wav")) };

    // Silent files would also add up correctly, so the mix has to contain real sound before the
    // sums mean anything.
    EXPECT_GT (mix.audio.getMagnitude (0, mix.audio.getNumSamples()), 0.05f);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < mix.audio.getNumSamples(); ++i)
        {
            // The original stem is left out of the sum: the mix holds the voices only. The
            // tolerance of four steps allows one for each file involved, three voices and the mix.
            float sum = 0.0f;
            for (const auto& voice : voices)
                sum += voice.audio.getSample (c, i);
            // Each file is rounded to 24 bits on its own.
            ASSERT_NEAR (mix.audio.getSample (c, i), sum, 4.0f * pcm24Step) << c << " " << i;
        }
}

TEST_F (StemRendererTest, FewerThreadsThanVoicesRenderTheSameStems)
{
    const auto settings = settingsWithVoices ({ 0, 1, 2, 3, 4 });
    // The fixture's renderer, built with its default thread count, provides the reference. Its
    // files stay on disk because each renderer below writes into a folder of its own.
    render (sungSection (1, 48000.0, 0.3), settings);

    for (const int threads : { 1, 2 })
    {
        SCOPED_TRACE (threads);
        StemRenderer few (threads);
        const auto fewFolder = home.documents().getChildFile ("Harmora").getChildFile ("poucas " + juce::String (threads));
        few.start (sungSection (1, 48000.0, 0.3), 48000.0, settings, fewFolder);
        ASSERT_TRUE (waitUntil ([&few] { return few.finished.load(); }));
        ASSERT_TRUE (few.waitForThreadToExit (10000));

        EXPECT_EQ (few.errorMessage, "");
        EXPECT_EQ (few.progress.load(), 1.0f);
        // The sizes are asserted before the loop, since it indexes both lists with the same
        // number.
        ASSERT_EQ (few.writtenFiles.size(), renderer.writtenFiles.size());
        for (int f = 0; f < renderer.writtenFiles.size(); ++f)
        {
            const auto name = renderer.writtenFiles[f].getFileName();
            ASSERT_EQ (few.writtenFiles[f].getFileName(), name);
            const auto expected = readWav (renderer.writtenFiles[f]);
            const auto got = readWav (few.writtenFiles[f]);
            ASSERT_EQ (got.audio.getNumSamples(), expected.audio.getNumSamples()) << name;
            // Samples are compared for exact equality, with no tolerance: how the voices are
            // shared out among threads must not change a single bit.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < got.audio.getNumSamples(); ++i)
                    ASSERT_EQ (got.audio.getSample (c, i), expected.audio.getSample (c, i)) << name << " " << c << " " << i;
        }
    }
}

TEST_F (StemRendererTest, WithoutHumanizeAVoiceStartsWhereTheSourceStarts)
{
    // Silence, then a sung note: the voice's onset must not lag or lead by the shifter's delay.
    const double rate = 48000.0;
    // A quarter of a second of silence at 48000 Hz leaves room for a voice that starts too early
    // to be seen as well as one that starts too late.
    const int onset = 12000;
    const auto tone = SungTone().render (rate, 0.5);
    juce::AudioBuffer<float> section (1, onset + (int) tone.size());
    section.clear();
    section.copyFrom (0, onset, tone.data(), (int) tone.size());

    // The reference is measured with the same function as the stems rather than taken as 12000, so
    // the offset from the window and the threshold is on both sides and cancels out. It must be
    // measured before the section is moved away.
    const int sourceOnset = onsetOf (section, 0);
    render (std::move (section), settingsWithVoices ({ 2, 3 }), rate);

    for (const auto* name : { "03 3a Acima.wav", "04 5a Acima.wav" })
    {
        const auto stem = readWav (folder.getChildFile (name));
        // 16 samples are a third of a millisecond at 48000 Hz.
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR (onsetOf (stem.audio, c), sourceOnset, 16) << name << " channel " << c;
    }
}

TEST_F (StemRendererTest, AnEmptySectionIsRefusedBeforeTheFolderIsMade)
{
    // One channel with no samples. The helper still waits for the finished flag and the thread's
    // exit, so a refused render has to end like any other.
    render (juce::AudioBuffer<float> (1, 0), settingsWithVoices ({ 2 }));

    EXPECT_EQ (renderer.errorMessage, "Nenhum trecho selecionado.");
    EXPECT_TRUE (renderer.writtenFiles.isEmpty());
    EXPECT_FALSE (folder.exists());
}

TEST_F (StemRendererTest, AFolderThatCannotBeMadeEndsTheRender)
{
    // Documents is a file, so nothing can be made under it.
    ASSERT_TRUE (home.documents().replaceWithText ("not a folder"));

    render (sungSection (1, 48000.0, 0.1), settingsWithVoices ({ 2 }));

    EXPECT_TRUE (renderer.finished.load());
    EXPECT_EQ (renderer.errorMessage, juce::String::fromUTF8 (u8"Não foi possível criar a pasta de saída."));
    EXPECT_TRUE (renderer.writtenFiles.isEmpty());
    // The file standing in the way must survive: the renderer may not delete it to make room for
    // its folder.
    EXPECT_TRUE (home.documents().existsAsFile());
}

TEST_F (StemRendererTest, AFileThatCannotBeWrittenEndsTheRenderAndKeepsTheStemsBeforeIt)
{
    // A folder that is not empty in the place of the second stem makes its stream fail.
    ASSERT_TRUE (folder.getChildFile ("03 3a Acima.wav").getChildFile ("keep").create());

    render (sungSection (1, 48000.0, 0.1), settingsWithVoices ({ 2, 3 }));

    EXPECT_EQ (renderer.errorMessage, juce::String::fromUTF8 (u8"Não foi possível gravar 03 3a Acima.wav"));
    // The stem finished before the failure stays, both on disk and in the list, and the stems
    // after it must not exist at all.
    EXPECT_EQ (writtenNames(), juce::StringArray { "00 Voz Original.wav" });
    EXPECT_FALSE (folder.getChildFile ("04 5a Acima.wav").exists());
    EXPECT_FALSE (folder.getChildFile ("99 Harmora Completo.wav").exists());
    EXPECT_NEAR (renderer.progress.load(), 0.9f, 1.0e-6f);
    EXPECT_TRUE (readWav (folder.getChildFile ("00 Voz Original.wav")).opened);
}

// Linux only: a full disk is made with a tiny tmpfs.
#if JUCE_LINUX
TEST_F (StemRendererTest, AFullDiskIsReportedEvenWhenTheFileFitsInTheWriteBuffer)
{
    // A filesystem of two pages; the section's stem is larger, yet smaller than the file
    // stream's buffer, so nothing fails before the final flush.
    const auto disk = home.folder.getChildFile ("small-disk");
    const SmallDisk smallDisk (disk, "8k");
    if (! smallDisk.mounted())
        GTEST_SKIP() << SmallDisk::skipReason;

    // Later uses of the fixture's folder now point at the small disk, so this has to come before
    // the render.
    folder = disk.getChildFile ("stems");
    // 0.05 s make 2400 samples, and two channels of 3 bytes each bring the audio to 14400 bytes,
    // against the 8192 that the disk holds.
    render (sungSection (2, 48000.0, 0.05), settingsWithVoices ({ 2 }));

    EXPECT_EQ (renderer.errorMessage, "Erro ao gravar 00 Voz Original.wav");
    EXPECT_TRUE (renderer.writtenFiles.isEmpty());
    EXPECT_LT (renderer.progress.load(), 1.0f);
    // Its header declares more than the disk took: it would load as a stem cut short.
    EXPECT_FALSE (folder.getChildFile ("00 Voz Original.wav").exists());
}

#endif

TEST_F (StemRendererTest, ARenderIntoTheSameFolderReplacesItsStemsInsteadOfAppending)
{
    render (sungSection (1, 48000.0, 0.4), settingsWithVoices ({ 2 }));
    // The first render leaves 19200 samples in each stem and this one writes 4800. Appending would
    // give 24000, and overwriting without truncating would leave the longer file behind.
    render (sungSection (1, 48000.0, 0.1), settingsWithVoices ({ 2 }));

    for (const auto& file : renderer.writtenFiles)
        EXPECT_EQ (readWav (file).audio.getNumSamples(), 4800) << file.getFileName();
}

TEST_F (StemRendererTest, ASecondRenderIntoTheSameFolderRemovesTheStemsOfVoicesItDoesNotWrite)
{
    // A file that is not a stem, put there before both renders, must still be there at the end.
    // Creating it also creates the folders above it.
    ASSERT_TRUE (folder.getChildFile ("notes.txt").create());
    render (sungSection (1, 48000.0, 0.1), settingsWithVoices ({ 0, 2, 3 }));
    render (sungSection (1, 48000.0, 0.1), settingsWithVoices ({ 2 }));

    EXPECT_EQ (fileNamesIn (folder),
               (juce::StringArray { "00 Voz Original.wav", "03 3a Acima.wav", "99 Harmora Completo.wav", "notes.txt" }));
}

TEST_F (StemRendererTest, StoppingTheThreadDuringTheBlocksCancelsWithoutAnyStem)
{
    // What the destructor does, observed before the results go away with the object.
    startRender (sungSection (1, 48000.0, 90.0), settingsWithVoices ({ 2 }));
    // Progress above zero shows that the render is under way, so the stop does not arrive before
    // the work begins. The 90 s of audio keep it busy long enough to be caught.
    ASSERT_TRUE (waitUntil ([this] { return renderer.progress.load() > 0.0f; }));
    // stopThread returns true only if the thread left by itself within the limit, so this also
    // proves that the render notices the request.
    ASSERT_TRUE (renderer.stopThread (10000));

    EXPECT_TRUE (renderer.finished.load());
    EXPECT_EQ (renderer.errorMessage, "Cancelado.");
    EXPECT_TRUE (renderer.writtenFiles.isEmpty());
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_TRUE (fileNamesIn (folder).isEmpty());
    // A render that has its blocks behind it and fails on a file stands at 0.9, as the test of the
    // unwritable stem shows. Staying below it confirms that the stop came during the blocks.
    EXPECT_LT (renderer.progress.load(), 0.9f);
}

TEST_F (StemRendererTest, StoppingTheThreadWhileItWritesTheStemsCancelsPromptlyWithoutAnyStem)
{
    // The stems reach the disk as the blocks come out: stopped once each holds seconds of
    // audio, long before the render could end.
    startRender (sungSection (2, 48000.0, 150.0), settingsWithVoices ({ 2 }));
    // A second of 24-bit stereo at 48000 Hz takes 288000 bytes, so a million bytes are about 3.5 s
    // of the 150 s.
    ASSERT_TRUE (waitUntil ([this] {
        return folder.getChildFile (originalStemName).getSize() > 1000000 && folder.getChildFile (mixStemName).getSize() > 1000000;
    }));
    const auto stopAsked = std::chrono::steady_clock::now();
    ASSERT_TRUE (renderer.stopThread (10000));
    const auto stopTook = std::chrono::steady_clock::now() - stopAsked;

    EXPECT_EQ (renderer.errorMessage, "Cancelado.");
    EXPECT_TRUE (renderer.writtenFiles.isEmpty());
    EXPECT_TRUE (fileNamesIn (folder).isEmpty());
    // The destructor's wait is 10 s; a prompt stop stays far below it.
    EXPECT_LT (stopTook, std::chrono::seconds (2));
}

TEST_F (StemRendererTest, DestroyingTheRendererDuringTheBlocksLeavesAnEmptyFolder)
{
    // A renderer of the test's own is needed, since the fixture's is destroyed only after the test
    // body, too late to look at the folder.
    auto doomed = std::make_unique<StemRenderer>();
    doomed->source = sungSection (1, 48000.0, 90.0);
    doomed->settings = settingsWithVoices ({ 2 });
    doomed->outputFolder = folder;
    doomed->startThread();
    ASSERT_TRUE (waitUntil ([&] { return doomed->progress.load() > 0.0f; }));

    doomed.reset();

    EXPECT_TRUE (folder.isDirectory());
    EXPECT_TRUE (fileNamesIn (folder).isEmpty());
}

// Linux only: the memory is bounded by an address-space resource limit, which Windows
// does not have.
#if JUCE_LINUX
TEST_F (StemRendererTest, ALongSectionRendersWithinTheMemoryOfAShortOne)
{
    // Held whole, the stems of 90 s with every voice on would take 14 channels of 90 s,
    // about 240 MB; the render gets 128 MB beyond what the process maps when it starts.
    const double seconds = 90.0;
    // The section is made before the limit is set, so its 17 MB belong to what the process already
    // maps and do not use up the allowance.
    auto section = sungSection (1, 48000.0, seconds);
    // Declared outside the block so that the result outlives the limit. The wait runs inside it,
    // to keep the whole render bounded, and the stems are read back after it is lifted, as each
    // takes about 35 MB in memory.
    bool ended = false;
    {
        const AddressSpaceLimit limit (128LL * 1024 * 1024);
        ASSERT_TRUE (limit.set());
        startRender (std::move (section), settingsWithVoices ({ 0, 1, 2, 3, 4 }));
        ended = waitUntil ([this] { return renderer.finished.load(); });
    }

    ASSERT_TRUE (ended);
    EXPECT_EQ (renderer.errorMessage, "");
    ASSERT_EQ (renderer.writtenFiles.size(), numVoices + 2);
    for (const auto& file : renderer.writtenFiles)
        EXPECT_EQ (readWav (file).audio.getNumSamples(), (int) (48000.0 * seconds)) << file.getFileName();
}
#endif
