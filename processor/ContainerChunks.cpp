#include "processor/ContainerChunks.h"

namespace
{
bool isSampleData (const char* id, bool riff)
{
    return std::memcmp (id, riff ? "data" : "SSND", 4) == 0;
}
}

bool chunksFitInFile (juce::InputStream& stream)
{
    char container[4] {};
    if (stream.read (container, 4) != 4)
        return true;

    const bool riff = std::memcmp (container, "RIFF", 4) == 0 || std::memcmp (container, "RF64", 4) == 0;
    if (! riff && std::memcmp (container, "FORM", 4) != 0)
        return true;

    const auto fileSize = stream.getTotalLength();

    // After the container's own size and its form type, one chunk header after another.
    for (juce::int64 position = 12; position + 8 <= fileSize;)
    {
        char id[4] {};
        if (! stream.setPosition (position) || stream.read (id, 4) != 4)
            return true;

        const auto length = (juce::int64) (juce::uint32) (riff ? stream.readInt() : stream.readIntBigEndian());
        const auto end = position + 8 + length;

        // The sample data is checked against the file once the reader has its frame size;
        // a recording cut off while it ran declares more than it holds, or nothing at all.
        if (isSampleData (id, riff) && end >= fileSize)
            return true;

        if (end > fileSize)
            return false;

        position = end + (length & 1);
    }

    return true;
}
