#include "processor/MpegFrames.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
constexpr int framesToChain = 3;
constexpr juce::int64 searchBytes = 65536;

// The longest Layer III frame: 320 kbit/s at 32 kHz, or 160 kbit/s at 8 kHz, with padding.
constexpr size_t longestFrameBytes = 1441;
constexpr size_t chainBytes = framesToChain * longestFrameBytes + 4;

// A window on the stream that moves forward through it, so that a scan holds no more than
// this much of the file at a time.
class StreamWindow
{
public:
    explicit StreamWindow (juce::InputStream& source) : stream (source), bytes (65536)
    {
        ended = ! stream.setPosition (0);
    }

    // The bytes from position on: `wanted` of them, or fewer when the data ends first.
    const juce::uint8* at (juce::int64 position, size_t wanted, size_t& available)
    {
        const auto end = start + (juce::int64) filled;

        if (position < start || (position + (juce::int64) wanted > end && ! ended))
        {
            if (position >= start && position <= end)
            {
                filled = (size_t) (end - position);
                std::memmove (bytes.data(), bytes.data() + (position - start), filled);
            }
            else
            {
                filled = 0;
                ended = ! stream.setPosition (position);
            }
            start = position;

            while (filled < bytes.size() && ! ended)
            {
                const int got = stream.read (bytes.data() + filled, (int) (bytes.size() - filled));
                ended = got <= 0;
                filled += (size_t) std::max (got, 0);
            }
        }

        available = (size_t) juce::jlimit ((juce::int64) 0, (juce::int64) wanted, start + (juce::int64) filled - position);
        return available > 0 ? bytes.data() + (position - start) : bytes.data();
    }

private:
    juce::InputStream& stream;
    std::vector<juce::uint8> bytes;
    juce::int64 start = 0;
    size_t filled = 0;
    bool ended = false;
};

struct FrameHeader
{
    int length = 0;   // in bytes, 0 when it is no Layer III frame header
    int samples = 0;
};

FrameHeader layer3Frame (const juce::uint8* p)
{
    static constexpr int mpeg1Kbps[16] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 };
    static constexpr int mpeg2Kbps[16] = { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0 };
    static constexpr int rates[3][3] = { { 11025, 12000, 8000 }, { 22050, 24000, 16000 }, { 44100, 48000, 32000 } };

    if (p[0] != 0xff || (p[1] & 0xe0) != 0xe0)
        return {};

    const int version = (p[1] >> 3) & 3;   // 0: MPEG 2.5, 2: MPEG 2, 3: MPEG 1
    const int layer = (p[1] >> 1) & 3;     // 1: Layer III
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;

    if (version == 1 || layer != 1 || rateIndex == 3)
        return {};

    const bool mpeg1 = version == 3;
    const int kbps = (mpeg1 ? mpeg1Kbps : mpeg2Kbps)[bitrateIndex];
    if (kbps == 0)
        return {};

    const int rate = rates[version == 0 ? 0 : version - 1][rateIndex];
    const int padding = (p[2] >> 1) & 1;
    return { (mpeg1 ? 144000 : 72000) * kbps / rate + padding, mpeg1 ? 1152 : 576 };
}

bool isMpeg1 (const juce::uint8* p)
{
    return ((p[1] >> 3) & 3) == 3;
}

juce::uint32 bigEndian32 (const juce::uint8* p)
{
    return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | p[3];
}

// True when the frame of size bytes at p is an Info or Xing frame, where the framework's
// reader looks for one (behind the side information); takes the encoder's delay and
// padding from a LAME tag behind its fields.
bool readsAsTagFrame (const juce::uint8* p, size_t size, MpegAudioFrames& into)
{
    const bool mono = (p[3] >> 6) == 3;
    const size_t tag = isMpeg1 (p) ? (mono ? 21 : 36) : (mono ? 13 : 21);
    if (tag + 8 > size || (std::memcmp (p + tag, "Xing", 4) != 0 && std::memcmp (p + tag, "Info", 4) != 0))
        return false;

    // Frame count, byte count, seek table and quality, each present when its flag is set.
    const auto flags = bigEndian32 (p + tag + 4);
    const size_t lame = tag + 8 + ((flags & 1) != 0 ? 4 : 0) + ((flags & 2) != 0 ? 4 : 0)
                      + ((flags & 4) != 0 ? 100 : 0) + ((flags & 8) != 0 ? 4 : 0);

    // Behind the encoder's name, its settings and its gains: 12 bits of delay, 12 of padding.
    if (lame + 24 <= size && std::memcmp (p + lame, "LAME", 4) == 0)
    {
        into.statesEncoderGap = true;
        into.encoderDelay = (p[lame + 21] << 4) | (p[lame + 22] >> 4);
        into.encoderPadding = ((p[lame + 22] & 0x0f) << 8) | p[lame + 23];
    }
    return true;
}

juce::int64 id3v2TagLength (StreamWindow& data)
{
    size_t size = 0;
    const auto* p = data.at (0, 10, size);
    if (size < 10 || p[0] != 'I' || p[1] != 'D' || p[2] != '3')
        return 0;

    const juce::int64 body = ((juce::int64) (p[6] & 0x7f) << 21) | ((juce::int64) (p[7] & 0x7f) << 14)
                           | ((juce::int64) (p[8] & 0x7f) << 7) | (juce::int64) (p[9] & 0x7f);
    const juce::int64 footer = (p[5] & 0x10) != 0 ? 10 : 0;
    return 10 + body + footer;
}

bool framesChainFrom (StreamWindow& data, juce::int64 start)
{
    // The window gives all the bytes that three frames can take unless the data ends, so
    // a frame that ends where the bytes do ends the data.
    size_t size = 0;
    const auto* p = data.at (start, chainBytes, size);

    size_t position = 0;
    for (int frame = 0; frame < framesToChain; ++frame)
    {
        if (position == size && frame > 0)
            return true;
        if (position + 4 > size)
            return false;

        const int length = layer3Frame (p + position).length;
        if (length < 4)
            return false;
        position += (size_t) length;
    }
    return true;
}

// Where the first chain of frames starts at or after position and before searchEnd; -1
// when there is none.
juce::int64 firstChainFrom (StreamWindow& data, juce::int64 position, juce::int64 searchEnd)
{
    for (juce::int64 start = position; start < searchEnd; ++start)
    {
        size_t size = 0;
        data.at (start, 1, size);
        if (size == 0)
            break;
        if (framesChainFrom (data, start))
            return start;
    }

    return -1;
}
}

MpegAudioFrames countMpegAudioFrames (juce::InputStream& stream)
{
    StreamWindow data (stream);
    MpegAudioFrames counted;
    const auto first = id3v2TagLength (data);
    const auto start = firstChainFrom (data, first, first + searchBytes);

    for (auto position = start; position >= 0;)
    {
        size_t size = 0;
        const auto* p = data.at (position, longestFrameBytes, size);
        if (size < 4)
            break;

        const auto frame = layer3Frame (p);

        if (frame.length >= 4 && (size_t) frame.length <= size)
        {
            if (position == start)
                counted.mpeg1 = isMpeg1 (p);
            if (position != start || ! readsAsTagFrame (p, (size_t) frame.length, counted))
                counted.samples += frame.samples;

            ++counted.frames;
            position += frame.length;
        }
        else
        {
            position = firstChainFrom (data, position + 1, std::numeric_limits<juce::int64>::max());
        }
    }

    return counted;
}
