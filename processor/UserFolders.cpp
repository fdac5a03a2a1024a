/*
 * Gives callers a copy of the folders in use: the replacement if a scope has set one, otherwise
 * the system's. Scopes nest, each keeping what it displaced and putting it back at its end.
 */
#include "processor/UserFolders.h"

#include <mutex>

namespace harmora
{
namespace
{
// Read by the render and update threads as well as the message thread.
std::mutex replacementLock;
std::unique_ptr<UserFolders> replacement;
}

UserFolders UserFolders::current()
{
    {
        const std::lock_guard<std::mutex> lock (replacementLock);
        // The copy is made before the lock is released, so no scope can destroy the replacement
        // midway.
        if (replacement != nullptr)
            return *replacement;
    }

    return { juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
             juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory) };
}

ScopedUserFolders::ScopedUserFolders (UserFolders newOnes)
{
    const std::lock_guard<std::mutex> lock (replacementLock);
    previous = std::move (replacement);
    replacement = std::make_unique<UserFolders> (std::move (newOnes));
}

ScopedUserFolders::~ScopedUserFolders()
{
    const std::lock_guard<std::mutex> lock (replacementLock);
    replacement = std::move (previous);
}
}
