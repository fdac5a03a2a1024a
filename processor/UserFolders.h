#pragma once

#include <juce_core/juce_core.h>

namespace harmora
{
// The user's own folders that Harmora uses: Documents, where takes and stems are written,
// and the application-data folder, where the update service's address can be overridden.
// Tests put folders of their own in place: on Windows no environment variable moves them.
struct UserFolders
{
    juce::File documents;
    juce::File applicationData;

    // The ones in use: the system's, unless a ScopedUserFolders has put others in place.
    static UserFolders current();
};

// Puts other folders in place for its own lifetime. Make one before the processors and
// other objects that use the folders, and let it outlive them.
class ScopedUserFolders
{
public:
    explicit ScopedUserFolders (UserFolders replacement);
    ~ScopedUserFolders();

    ScopedUserFolders (const ScopedUserFolders&) = delete;
    ScopedUserFolders& operator= (const ScopedUserFolders&) = delete;

private:
    std::unique_ptr<UserFolders> previous;
};
}
