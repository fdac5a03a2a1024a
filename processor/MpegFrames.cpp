#include "processor/MpegFrames.h"

namespace
{
constexpr int framesToChain = 3;
constexpr size_t searchBytes = 65536;

// Length in bytes of the Layer III frame whose header starts at p, 0 when it is none.
int layer3FrameLength (const juce::uint8* p)
{
    static constexpr int mpeg1Kbps[16] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 };
    static constexpr int mpeg2Kbps[16] = { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0 };
    static constexpr int rates[3][3] = { { 11025, 12000, 8000 }, { 22050, 24000, 16000 }, { 44100, 48000, 32000 } };

    if (p[0] != 0xff || (p[1] & 0xe0) != 0xe0)
        return 0;

    const int version = (p[1] >> 3) & 3;   // 0: MPEG 2.5, 2: MPEG 2, 3: MPEG 1
    const int layer = (p[1] >> 1) & 3;     // 1: Layer III
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;

    if (version == 1 || layer != 1 || rateIndex == 3)
        return 0;

    const bool mpeg1 = version == 3;
    const int kbps = (mpeg1 ? mpeg1Kbps : mpeg2Kbps)[bitrateIndex];
    if (kbps == 0)
        return 0;

    const int rate = rates[version == 0 ? 0 : version - 1][rateIndex];
    const int padding = (p[2] >> 1) & 1;
    return (mpeg1 ? 144000 : 72000) * kbps / rate + padding;
}

size_t id3v2TagLength (const juce::uint8* p, size_t size)
{
    if (size < 10 || p[0] != 'I' || p[1] != 'D' || p[2] != '3')
        return 0;

    const size_t body = ((size_t) (p[6] & 0x7f) << 21) | ((size_t) (p[7] & 0x7f) << 14)
                      | ((size_t) (p[8] & 0x7f) << 7) | (size_t) (p[9] & 0x7f);
    const size_t footer = (p[5] & 0x10) != 0 ? 10 : 0;
    return 10 + body + footer;
}

bool framesChainFrom (const juce::uint8* p, size_t size, size_t start)
{
    size_t position = start;
    for (int frame = 0; frame < framesToChain; ++frame)
    {
        if (position == size && frame > 0)
            return true;
        if (position + 4 > size)
            return false;

        const int length = layer3FrameLength (p + position);
        if (length < 4)
            return false;
        position += (size_t) length;
    }
    return true;
}

// Where the first chain of frames starts at or after position; size when there is none.
size_t firstChainFrom (const juce::uint8* p, size_t size, size_t position, size_t searchEnd)
{
    for (size_t start = position; start < std::min (size, searchEnd); ++start)
        if (framesChainFrom (p, size, start))
            return start;

    return size;
}
}

bool holdsMpegAudioFrames (const void* data, size_t size)
{
    const auto* p = static_cast<const juce::uint8*> (data);
    const size_t first = id3v2TagLength (p, size);
    return firstChainFrom (p, size, first, first + searchBytes) < size;
}

juce::int64 countMpegAudioFrames (const void* data, size_t size)
{
    const auto* p = static_cast<const juce::uint8*> (data);
    juce::int64 frames = 0;
    const size_t first = id3v2TagLength (p, size);

    for (size_t position = firstChainFrom (p, size, first, first + searchBytes); position + 4 <= size;)
    {
        const auto length = (size_t) layer3FrameLength (p + position);

        if (length >= 4 && position + length <= size)
        {
            ++frames;
            position += length;
        }
        else
        {
            position = firstChainFrom (p, size, position + 1, size);
        }
    }

    return frames;
}
