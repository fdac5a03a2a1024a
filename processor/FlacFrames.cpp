/*
 * Finds out how long a FLAC stream is by running libFLAC over a juce::InputStream and adding up
 * the block sizes of the frames it steps over. The callbacks translate the decoder's read, seek,
 * tell, length and end requests into calls on the stream, which reaches them as the client
 * pointer. countFlacSamples() sets the decoder up, has it take in the metadata, then skips frame
 * by frame.
 */
#include "processor/FlacFrames.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace
{
FLAC__StreamDecoderReadStatus readFromStream (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client)
{
    auto& stream = *static_cast<juce::InputStream*> (client);
    // The decoder asks with a size_t but the stream reads an int, so a larger request is cut to
    // what an int holds.
    const auto wanted = (int) std::min (*bytes, (size_t) std::numeric_limits<int>::max());
    const int got = stream.read (buffer, wanted);
    *bytes = (size_t) std::max (got, 0);
    // A read error (negative count) and a plain end both report zero bytes and the end of the
    // stream, so the count stops there.
    return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

FLAC__StreamDecoderSeekStatus seekInStream (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client)
{
    return static_cast<juce::InputStream*> (client)->setPosition ((juce::int64) offset)
               ? FLAC__STREAM_DECODER_SEEK_STATUS_OK : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
}

FLAC__StreamDecoderTellStatus tellStream (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client)
{
    *offset = (FLAC__uint64) static_cast<juce::InputStream*> (client)->getPosition();
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus streamLength (const FLAC__StreamDecoder*, FLAC__uint64* length, void* client)
{
    *length = (FLAC__uint64) static_cast<juce::InputStream*> (client)->getTotalLength();
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool streamAtEnd (const FLAC__StreamDecoder*, void* client)
{
    return static_cast<juce::InputStream*> (client)->isExhausted();
}

FLAC__StreamDecoderWriteStatus ignoreSamples (const FLAC__StreamDecoder*, const FLAC__Frame*, const FLAC__int32* const[], void*)
{
    // Skipped frames bring no samples here, but libFLAC refuses to initialise without a write and
    // an error callback.
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void ignoreErrors (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

struct DecoderDeleter
{
    void operator() (FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete (decoder); }
};
}

juce::int64 countFlacSamples (juce::InputStream& stream)
{
    const std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder (FLAC__stream_decoder_new());
    if (decoder == nullptr
        || FLAC__stream_decoder_init_stream (decoder.get(), readFromStream, seekInStream, tellStream, streamLength,
                                             streamAtEnd, ignoreSamples, nullptr, ignoreErrors, &stream)
               != FLAC__STREAM_DECODER_INIT_STATUS_OK
        || ! FLAC__stream_decoder_process_until_end_of_metadata (decoder.get()))
        return -1;

    juce::int64 samples = 0;
    // Skipping also succeeds when it meets the end of the stream, so the state is tested before
    // adding; otherwise the last block would count twice. Blocks of 4096, 4096 and 1000 give 9192.
    while (FLAC__stream_decoder_skip_single_frame (decoder.get())
           && FLAC__stream_decoder_get_state (decoder.get()) != FLAC__STREAM_DECODER_END_OF_STREAM)
        samples += FLAC__stream_decoder_get_blocksize (decoder.get());

    return samples;
}
