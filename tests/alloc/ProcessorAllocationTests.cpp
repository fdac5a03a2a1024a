/*
 * Measures heap allocations and blocking locks around the processor's callbacks, in live use,
 * bypass, preview and recording, and across whole stem renders. Shared helpers set up a processor
 * with its voices on, feed it a synthetic line in blocks of changing size and sum what each
 * callback did. Tests of the counter itself show that a result of zero means something. One
 * further test makes large allocations fail during a load and checks that the earlier take
 * survives.
 */
#include <gtest/gtest.h>

#include "tests/alloc/CountingAllocator.h"

#include "processor/HarmoraProcessor.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/ProcessorDriving.h"
#include "tests/support/VoiceSettings.h"
#include "tests/support/WrittenFiles.h"

#include "processor/StemRenderer.h"

#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace
{
// A sung-like line: a tone gliding between notes with vibrato, so the tracked note moves.
juce::AudioBuffer<float> sungLine (int length, double rate)
{
    juce::AudioBuffer<float> buffer (2, length);
    double phase = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        // The floor term steps through 0, 1 and 2, one step per half second, so the base note runs
        // 57, 62, 67 and starts again; at 0.6 s it is 57 + 5 * 1 = 62. The last term sways it by
        // 0.3 of a semitone about five and a half times a second.
        const double note = 57.0 + 5.0 * std::floor (std::fmod (t * 2.0, 3.0)) + 0.3 * std::sin (t * 35.0);
        // The phase is summed sample by sample instead of computed from t, so a jump in the note
        // changes the frequency without a break in the waveform. Note 69 gives 440 Hz.
        phase += juce::MathConstants<double>::twoPi * 440.0 * std::pow (2.0, (note - 69.0) / 12.0) / rate;
        const float value = 0.4f * (float) std::sin (phase);
        buffer.setSample (0, i, value);
        buffer.setSample (1, i, value * 0.8f);
    }
    return buffer;
}

// Heap allocations and blocking locks on the audio thread.
struct RealTimeViolations
{
    long allocations = 0;
    long blockingLocks = 0;
};

// Every bypassEvery-th block is bypassed (none for 0), so the voices are reset after it.
RealTimeViolations violationsWhileProcessing (HarmoraProcessor& processor, int blocks, int bypassEvery = 0)
{
    const auto line = sungLine (48000, 48000.0);
    juce::AudioBuffer<float> block (2, 1024);
    juce::MidiBuffer midi;
    // One round of these sizes is 1481 samples, so 3000 blocks make 500 rounds, 740,500 samples or
    // about 15 seconds at 48 kHz. The largest equals the block size given to prepareToPlay.
    const int sizes[] = { 1, 36, 64, 100, 256, 1024 };

    RealTimeViolations counted;
    for (int b = 0, offset = 0; b < blocks; ++b)
    {
        const int n = sizes[b % 6];
        // A block that would run past the one-second line starts again at its beginning, so the
        // copy below stays in range.
        if (offset + n > line.getNumSamples())
            offset = 0;
        // The last argument keeps the storage made for 1024 samples, so the block only changes its
        // length.
        block.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, line, c, offset, n);
        offset += n;

        // Made anew for each block, after the input is copied, so that only the callback falls
        // within the count.
        testalloc::CountAllocations counting;
        // With bypassEvery at 5, blocks 0, 5, 10 and so on are bypassed. As 5 and 6 share no
        // factor, the bypassed blocks pass through all six sizes, and so do the blocks that follow
        // them.
        if (bypassEvery > 0 && b % bypassEvery == 0)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);
        counted.allocations += counting.count();
        counted.blockingLocks += counting.blockingLocks();
    }
    return counted;
}

void expectRealTimeSafe (HarmoraProcessor& processor)
{
    const auto counted = violationsWhileProcessing (processor, 3000);
    EXPECT_EQ (counted.allocations, 0);
    EXPECT_EQ (counted.blockingLocks, 0);
}

void prepareWithEverythingOn (HarmoraProcessor& processor)
{
    switchAllVoicesOn (processor);
    setParameter (processor, "humanize", 1.0f);
    setParameter (processor, "width", 1.0f);
    setParameter (processor, "mix", 0.5f);
    processor.prepareToPlay (48000.0, 1024);
}
}

TEST (RealTimeSafety, CountingSeesEveryKindOfAllocation)
{
    // Kept in a volatile so the compiler cannot drop the allocations it pairs with their frees.
    static void* volatile kept;
    struct Case
    {
        const char* name;
        // Lambdas without captures convert to these plain function pointers. Each release has to
        // match its allocate: delete for new, free for the rest.
        void* (*allocate)();
        void (*release) (void*);
    };
    const Case cases[] {
        { "new", [] { return (void*) new int (3); }, [] (void* p) { delete static_cast<int*> (p); } },
        { "malloc", [] { return std::malloc (16); }, std::free },
        { "calloc", [] { return std::calloc (4, 4); }, std::free },
        { "memalign", [] { return memalign (64, 256); }, std::free },
        { "posix_memalign", [] { void* p = nullptr; return posix_memalign (&p, 64, 256) == 0 ? p : nullptr; }, std::free },
        { "aligned_alloc", [] { return aligned_alloc (64, 256); }, std::free },
        { "valloc", [] { return valloc (256); }, std::free },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        long counted = 0;
        {
            testalloc::CountAllocations allocations;
            kept = c.allocate();
            // Read before the counter goes, while the assertion and the release come after it. The
            // expected value is exactly 1, so an allocator that reached another counted one inside
            // would fail here too.
            counted = allocations.count();
        }
        ASSERT_NE (kept, nullptr);
        c.release (kept);
        EXPECT_EQ (counted, 1);
    }
}

TEST (RealTimeSafety, CountingSeesBlockingLocksButNotTryLocks)
{
    std::mutex mutex;
    juce::CriticalSection section;
    long locks = 0, tryLocks = 0;
    {
        testalloc::CountAllocations counting;
        {
            const std::lock_guard<std::mutex> lock (mutex);
        }
        {
            const juce::ScopedLock lock (section);
        }
        // One lock comes from the std::mutex and one from the JUCE critical section. The counter
        // runs on, so the try-locks are measured as the difference from this value.
        locks = counting.blockingLocks();
        if (mutex.try_lock())
            mutex.unlock();
        {
            const juce::ScopedTryLock lock (section);
        }
        tryLocks = counting.blockingLocks() - locks;
    }
    EXPECT_EQ (locks, 2);
    EXPECT_EQ (tryLocks, 0);
}

TEST (RealTimeSafety, CountingOnEveryThreadSeesAnotherThread)
{
    testalloc::CountAllocations counting (testalloc::CountAllocations::Threads::every);
    std::mutex mutex;
    // The join ends the thread's work before the counts are read. They are checked as at least 1,
    // since starting a thread may allocate or lock as well.
    std::thread ([&mutex] { const std::lock_guard<std::mutex> lock (mutex); delete new int (1); }).join();
    EXPECT_GE (counting.count(), 1);
    EXPECT_GE (counting.blockingLocks(), 1);
}

TEST (RealTimeSafety, LiveProcessingNeitherAllocatesNorLocks)
{
    HarmoraProcessor processor;
    prepareWithEverythingOn (processor);
    expectRealTimeSafe (processor);
    // Guards against an empty success: the run counts only if the processor found a note to work
    // on.
    EXPECT_NE (processor.detectedNote.load(), -1) << "the line was tracked";
}

TEST (RealTimeSafety, BypassAndTheReturnFromItNeitherAllocateNorLock)
{
    HarmoraProcessor processor;
    prepareWithEverythingOn (processor);
    const auto counted = violationsWhileProcessing (processor, 3000, 5);
    EXPECT_EQ (counted.allocations, 0);
    EXPECT_EQ (counted.blockingLocks, 0);
}

TEST (RealTimeSafety, PreviewNeitherAllocatesNorLocks)
{
    ScratchFolder scratch;
    HarmoraProcessor processor;
    prepareWithEverythingOn (processor);
    ASSERT_TRUE (loadTake (processor, writeWavTake (scratch, "take.wav", 96000, 44100.0)));
    previewSelection (processor, 0.1f, 0.3f);

    expectRealTimeSafe (processor);
    // The blocks cover about 15 seconds and the take only 96000 / 44100, about 2.2, so this shows
    // that the preview was still on at the end of the count.
    EXPECT_TRUE (processor.previewing.load());
}

TEST (RealTimeSafety, RecordingNeitherAllocatesNorLocks)
{
    for (const auto type : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Standalone })
    {
        SCOPED_TRACE (juce::AudioProcessor::getWrapperTypeDescription (type));
        TemporaryHome home;
        // The JUCE base constructor reads this type, so it must be set before the processor is
        // made. It is put back right after, or later processors would take it over.
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        HarmoraProcessor processor;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        prepareWithEverythingOn (processor);

        juce::String error;
        ASSERT_TRUE (processor.startRecording (error)) << error;
        expectRealTimeSafe (processor);
        // Shows that samples were really recorded during the counted blocks; stopping, which is
        // outside the count, must then give a readable file.
        EXPECT_GT (processor.recordedSamples.load(), 0);
        EXPECT_TRUE (readWav (processor.stopRecording()).opened);
    }
}

TEST (LoadingWithoutMemory, KeepsThePreviousTake)
{
    ScratchFolder scratch;
    const auto previous = writeWavTake (scratch, "previous.wav", 4800, 48000.0);
    const auto large = writeWavTake (scratch, "large.wav", 96000, 48000.0);

    // 0: the take itself cannot be had; 1: the take can, its playback copy cannot.
    for (const int allowed : { 0, 1 })
    {
        SCOPED_TRACE (allowed);
        HarmoraProcessor processor;
        processor.prepareToPlay (44100.0, 512);
        ASSERT_TRUE (loadTake (processor, previous));
        previewSelection (processor, 0.2f, 0.6f);

        juce::String error;
        bool loaded = false;
        {
            // Even one channel of the large take needs 96000 * 4 = 384,000 bytes, and its copy at
            // 44.1 kHz 88200 * 4 = 352,800, so both exceed the limit. The scope ends before the
            // checks, which may then allocate freely.
            testalloc::FailLargeAllocations failing (300000, allowed);
            loaded = processor.loadAudioFile (large, error);
        }

        EXPECT_FALSE (loaded);
        EXPECT_EQ (error, juce::String (juce::CharPointer_UTF8 ("Mem\xc3\xb3ria insuficiente para carregar o \xc3\xa1udio.")));
        EXPECT_EQ (processor.loadedFilePath, previous);
        EXPECT_EQ (processor.loadedAudio.getNumSamples(), 4800);
        // The earlier take's copy at the device's rate: 4800 * 44100 / 48000 = 4410 samples.
        EXPECT_EQ (processor.playbackAudio.getNumSamples(), 4410);
        EXPECT_TRUE (processor.previewing.load());
        EXPECT_FLOAT_EQ (processor.selectionEnd.load(), 0.6f);
    }
}

// The renderer's block loop runs on its own thread between a set-up and a file writing
// that do not depend on the section's length: a longer section adds only blocks, so any
// allocation or lock per block shows as a difference.
TEST (RealTimeSafety, RenderBlocksNeitherAllocateNorLock)
{
    TemporaryHome home;
    const auto settings = settingsWithAllVoices (1.0f);

    const auto render = [&] (int seconds)
    {
        StemRenderer renderer;
        const auto folder = home.documents().getNonexistentChildFile ("render", "");
        RealTimeViolations counted;
        {
            testalloc::CountAllocations counting (testalloc::CountAllocations::Threads::every);
            renderer.start (sungLine (48000 * seconds, 48000.0), 48000.0, settings, folder);
            // Sleeping, not the thread's own wait, which would take a lock on this thread.
            while (! renderer.finished.load() || renderer.isThreadRunning())
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            // Taken only after the thread has ended, so its last allocations and locks are
            // included.
            counted = { counting.count(), counting.blockingLocks() };
        }
        EXPECT_TRUE (renderer.errorMessage.isEmpty()) << renderer.errorMessage;
        EXPECT_EQ (renderer.writtenFiles.size(), numVoices + 2);
        return counted;
    };

    render (2);  // the process's first render sets up what later ones reuse
    const auto shortRender = render (2);
    const auto longRender = render (5);
    // The longer render has three more seconds, 144,000 samples, so even one allocation in each
    // block would make the counts differ. Equality is checked, not zero, because set-up and file
    // writing may allocate.
    EXPECT_EQ (longRender.allocations, shortRender.allocations);
    EXPECT_EQ (longRender.blockingLocks, shortRender.blockingLocks);
}
