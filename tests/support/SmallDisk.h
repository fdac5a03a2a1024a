#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

// A tmpfs of the given size mounted on a folder for the object's life, to see what a full
// disk does. Only root can mount one; mounted() tells whether it worked.
class SmallDisk
{
public:
    SmallDisk (const juce::File& folder, const juce::String& size) : point (folder)
    {
        point.createDirectory();
        const auto command = "mount -t tmpfs -o size=" + size + " tmpfs '" + point.getFullPathName() + "' 2>/dev/null";
        isMounted = std::system (command.toRawUTF8()) == 0;
    }

    ~SmallDisk()
    {
        if (isMounted)
            std::system (("umount '" + point.getFullPathName() + "'").toRawUTF8());
    }

    bool mounted() const { return isMounted; }

    static constexpr const char* skipReason = "needs a small tmpfs, which only root can mount";

private:
    juce::File point;
    bool isMounted = false;

    JUCE_DECLARE_NON_COPYABLE (SmallDisk)
};
