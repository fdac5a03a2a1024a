#include "processor/ContainerChunks.h"

#include <algorithm>
#include <cstring>

namespace
{
// The chunks that the framework's readers allocate by their declared size, or walk until
// their declared end, while they open the file.
bool isReadWhole (const char* id, bool riff)
{
    static constexpr const char* riffChunks[] { "bext", "smpl", "inst", "INST", "cue ", "LIST" };
    static constexpr const char* formChunks[] { "inst", "INST" };

    const auto matches = [id] (const char* name) { return std::memcmp (id, name, 4) == 0; };
    return riff ? std::any_of (std::begin (riffChunks), std::end (riffChunks), matches)
                : std::any_of (std::begin (formChunks), std::end (formChunks), matches);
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

        // A chunk that the framework reads whole must fit. Any other that runs past the end
        // ends the walk, as it ends the reader's: so does the sample data, which is checked
        // once the reader knows its frame size.
        if (end > fileSize)
            return ! isReadWhole (id, riff);

        position = end + (length & 1);
    }

    return true;
}
