/*
 * Carries samples through a ring buffer from the audio thread's write to the file writer, which
 * the time-slice thread calls. Destruction takes over the reading and empties what is left.
 */
#include "processor/RecordingFifo.h"

namespace
{
// How long the writing thread sleeps when the FIFO is empty; the FIFO holds far more.
constexpr int idleMilliseconds = 5;
}

RecordingFifo::RecordingFifo (juce::AudioFormatWriter* w, juce::TimeSliceThread& t, int fifoSamples,
                              int headerIntervalSamples)
    : writer (w),
      thread (t),
      fifo (fifoSamples),
      buffer ((int) w->getNumChannels(), fifoSamples),
      headerInterval (headerIntervalSamples)
{
    // Comes last, as the thread may call back at once and needs the members complete.
    thread.addTimeSliceClient (this);
}

RecordingFifo::~RecordingFifo()
{
    // The FIFO allows one reader, so the thread must be out before this loop reads.
    thread.removeTimeSliceClient (this);
    while (writePending() > 0)
    {
    }
}

bool RecordingFifo::write (const float* const* data, int numSamples)
{
    if (numSamples <= 0)
        return true;

    int start1, size1, start2, size2;
    fifo.prepareToWrite (numSamples, start1, size1, start2, size2);
    // All or nothing; the framework's FIFO keeps one slot free, so 1000 slots take at most 999
    // samples.
    if (size1 + size2 < numSamples)
        return false;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        buffer.copyFrom (c, start1, data[c], size1);
        // The part that wraps round: 256 samples at slot 900 of 1000 put 100 there and 156 at slot
        // 0.
        buffer.copyFrom (c, start2, data[c] + size1, size2);
    }
    fifo.finishedWrite (size1 + size2);
    return true;
}

int RecordingFifo::useTimeSlice()
{
    return writePending() > 0 ? 0 : idleMilliseconds;
}

int RecordingFifo::writePending()
{
    int start1, size1, start2, size2;
    fifo.prepareToRead (fifo.getTotalSize() / 4, start1, size1, start2, size2);

    if (size1 > 0)
        writer->writeFromAudioSampleBuffer (buffer, start1, size1);
    if (size2 > 0)
        writer->writeFromAudioSampleBuffer (buffer, start2, size2);

    // Only after the file has the samples, since this frees their slots for the audio thread to
    // overwrite.
    fifo.finishedRead (size1 + size2);

    samplesSinceHeader += size1 + size2;
    if (headerInterval > 0 && samplesSinceHeader >= headerInterval)
    {
        writer->flush();
        samplesSinceHeader = 0;
    }
    return size1 + size2;
}
