#pragma once

// Linux only: Windows has no address-space resource limit.
#include <juce_core/juce_core.h>

#include <sys/resource.h>

// Limits the process's address space to what it maps now plus a margin, for the object's
// life, so that a larger allocation fails as it would on a machine out of memory.
class AddressSpaceLimit
{
public:
    explicit AddressSpaceLimit (juce::int64 marginBytes)
    {
        juce::StringArray status;
        juce::File ("/proc/self/status").readLines (status);
        juce::int64 mappedKb = 0;
        for (const auto& line : status)
            if (line.startsWith ("VmSize:"))
                mappedKb = line.fromFirstOccurrenceOf (":", false, false).getLargeIntValue();

        if (mappedKb <= 0 || getrlimit (RLIMIT_AS, &previous) != 0)
            return;
        rlimit limited = previous;
        limited.rlim_cur = (rlim_t) (mappedKb * 1024 + marginBytes);
        isSet = setrlimit (RLIMIT_AS, &limited) == 0;
    }

    ~AddressSpaceLimit()
    {
        if (isSet)
            setrlimit (RLIMIT_AS, &previous);
    }

    AddressSpaceLimit (const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator= (const AddressSpaceLimit&) = delete;

    bool set() const { return isSet; }

private:
    rlimit previous {};
    bool isSet = false;
};
