// Its own program: it replaces the global operator new and the C allocator to count
// every heap allocation made on the test's thread, and to make large ones fail on demand.
#include <gtest/gtest.h>

#include "processor/HarmoraProcessor.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/ProcessorDriving.h"

#include <cstdlib>
#include <new>

// The C library's own entry points. The replacements below must call these, as calling malloc from
// the replaced malloc would recurse without end.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);
extern "C" void __libc_free (void*);

namespace
{
// Per thread, so what other threads allocate during a counted block stays out of the result.
thread_local bool counting = false;
thread_local long allocations = 0;

// While above 0, allocations larger than this many bytes fail, after the first `largeAllowed` of them.
std::size_t failAbove = 0;
// Shared by all threads, as is the limit, so a load fails on whichever thread it allocates.
int largeAllowed = 0;

// The one gate that the replaced allocation functions pass through: it counts the request and
// tells the caller whether to refuse it.
bool allocationFails (std::size_t size)
{
    // Comes before the limit, so a refused request is counted too.
    if (counting)
        ++allocations;

    // A limit of 0 turns failing off, and a request of exactly the limit still succeeds.
    if (failAbove == 0 || size <= failAbove)
        return false;

    // The test uses the value before the decrement. Starting from 1, the first large request sees
    // 1 and succeeds, the second sees 0 and fails, and later ones see negative values and fail as
    // well.
    return largeAllowed-- <= 0;
}
}

extern "C" void* malloc (size_t size) { return allocationFails (size) ? nullptr : __libc_malloc (size); }
extern "C" void* calloc (size_t n, size_t size) { return allocationFails (n * size) ? nullptr : __libc_calloc (n, size); }
// Counts as one allocation even if the block is resized in place. When refused, the old block is
// untouched and still belongs to the caller.
extern "C" void* realloc (void* p, size_t size) { return allocationFails (size) ? nullptr : __libc_realloc (p, size); }
extern "C" void free (void* p) { __libc_free (p); }

// Goes straight to the C library's entry point, as a call to the replaced malloc would count each
// new twice. A size of 0 asks for 1 byte, since new must return a non-null pointer.
void* operator new (std::size_t size)
{
    if (allocationFails (size))
        throw std::bad_alloc();
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// Forwards without passing the gate itself, so an array counts once.
void* operator new[] (std::size_t size) { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocationFails (size) ? nullptr : __libc_malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
void* operator new (std::size_t size, std::align_val_t align)
{
    if (allocationFails (size))
        throw std::bad_alloc();
    if (void* p = __libc_memalign ((size_t) align, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size, std::align_val_t align) { return operator new (size, align); }
// Every form of delete ends in the same free, which also takes blocks from __libc_memalign, so the
// size and alignment arguments are not needed.
void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }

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
        // The line used below lasts one second, so t * 2 stays under 2 and the base note is 57 in
        // the first half and 62 in the second, with the sine adding vibrato.
        const double note = 57.0 + 5.0 * std::floor (std::fmod (t * 2.0, 3.0)) + 0.3 * std::sin (t * 35.0);
        // Adding each sample's step to the phase keeps the waveform continuous when the note
        // jumps.
        phase += juce::MathConstants<double>::twoPi * 440.0 * std::pow (2.0, (note - 69.0) / 12.0) / rate;
        const float value = 0.4f * (float) std::sin (phase);
        buffer.setSample (0, i, value);
        buffer.setSample (1, i, value * 0.8f);
    }
    return buffer;
}

long allocationsWhileProcessing (HarmoraProcessor& processor, int blocks)
{
    const auto line = sungLine (48000, 48000.0);
    juce::AudioBuffer<float> block (2, 1024);
    juce::MidiBuffer midi;
    const int sizes[] = { 1, 36, 64, 100, 256, 1024 };

    long counted = 0;
    for (int b = 0, offset = 0; b < blocks; ++b)
    {
        const int n = sizes[b % 6];
        if (offset + n > line.getNumSamples())
            offset = 0;
        // Shrinks or grows within the storage made for 1024 samples instead of allocating again.
        block.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, line, c, offset, n);
        offset += n;

        // The switch is on only around processBlock, so building the line and filling the block
        // are not counted. The per-thread total restarts at 0 for each block and is added to the
        // sum afterwards.
        allocations = 0;
        counting = true;
        processor.processBlock (block, midi);
        counting = false;
        counted += allocations;
    }
    return counted;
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

TEST (RealTimeSafety, CountingSeesAnAllocation)
{
    allocations = 0;
    counting = true;
    auto* p = new int (3);
    void* q = std::malloc (16);
    counting = false;
    delete p;
    std::free (q);
    // One for new and one for malloc. Both blocks are released after counting stops.
    EXPECT_EQ (allocations, 2);
}

TEST (RealTimeSafety, LiveProcessingAllocatesNothing)
{
    HarmoraProcessor processor;
    prepareWithEverythingOn (processor);
    EXPECT_EQ (allocationsWhileProcessing (processor, 3000), 0);
    // A run in which no note was found would prove little, so tracking is checked as well.
    EXPECT_NE (processor.detectedNote.load(), -1) << "the line was tracked";
}

TEST (RealTimeSafety, PreviewAllocatesNothing)
{
    ScratchFolder scratch;
    HarmoraProcessor processor;
    prepareWithEverythingOn (processor);
    ASSERT_TRUE (loadTake (processor, writeWavTake (scratch, "take.wav", 96000, 44100.0)));
    processor.selectionStart = 0.1f;
    processor.selectionEnd = 0.3f;
    processor.startPreview();

    EXPECT_EQ (allocationsWhileProcessing (processor, 3000), 0);
    // If the preview had ended early, the zero above would say little about playing one.
    EXPECT_TRUE (processor.previewing.load());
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
        processor.selectionStart = 0.2f;
        processor.selectionEnd = 0.6f;
        processor.startPreview();

        juce::String error;
        failAbove = 300000;
        // Set again in each round, because the failing load before it has counted it down.
        largeAllowed = allowed;
        const bool loaded = processor.loadAudioFile (large, error);
        // Cleared before the checks, so the strings and messages they build cannot be refused.
        failAbove = 0;

        EXPECT_FALSE (loaded);
        EXPECT_EQ (error, juce::String (juce::CharPointer_UTF8 ("Mem\xc3\xb3ria insuficiente para carregar o \xc3\xa1udio.")));
        EXPECT_EQ (processor.loadedFilePath, previous);
        EXPECT_EQ (processor.loadedAudio.getNumSamples(), 4800);
        // 4800 samples at 48 kHz become 4800 * 44100 / 48000 = 4410 at the device's rate, so the
        // old playback copy is still in place.
        EXPECT_EQ (processor.playbackAudio.getNumSamples(), 4410);
        EXPECT_TRUE (processor.previewing.load());
        EXPECT_FLOAT_EQ (processor.selectionEnd.load(), 0.6f);
    }
}
