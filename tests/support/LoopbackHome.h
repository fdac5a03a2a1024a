#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

// The update service address that every test home carries: a port on this machine on which
// nothing listens, so the update check of each processor ends at once and no host name is
// ever looked up.
inline const char* const closedLoopbackService = "http://127.0.0.1:1/api/harmora";

// The application-data folder inside a test home, as on Linux.
inline std::filesystem::path applicationDataIn (const std::filesystem::path& home)
{
    return home / ".config";
}

// Writes the update service's override file into the application-data folder of home.
// Plain standard C++, so that it also serves before the framework's statics exist.
inline void pointUpdateServiceAt (const std::filesystem::path& home, const std::string& baseUrl = closedLoopbackService)
{
    const auto folder = applicationDataIn (home) / "Harmora";
    std::filesystem::create_directories (folder);
    std::ofstream (folder / "servidor.txt", std::ios::trunc) << baseUrl << "\n";
}

inline void setEnvironmentVariable (const char* name, const std::string& value)
{
#ifdef _WIN32
    _putenv_s (name, value.c_str());
#else
    setenv (name, value.c_str(), 1);
#endif
}

inline void unsetEnvironmentVariable (const char* name)
{
#ifdef _WIN32
    _putenv_s (name, "");
#else
    unsetenv (name);
#endif
}

// A new, empty folder of a unique name in the system's temporary folder.
inline std::filesystem::path makeUniqueTemporaryFolder (const std::string& prefix)
{
    std::random_device entropy;
    for (;;)
    {
        auto folder = std::filesystem::temp_directory_path() / (prefix + std::to_string (entropy()));
        if (std::filesystem::create_directory (folder))
            return folder;
    }
}

// Gives the process a fresh HOME of its own, whose update service is the closed loopback
// port, and removes it at the end. Every program that builds processors holds one (and,
// where the framework is up, puts its folders in place as the user's folders).
class LoopbackHome
{
public:
    LoopbackHome() : folder (makeUniqueTemporaryFolder ("harmora-home-"))
    {
        pointUpdateServiceAt (folder);
        setEnvironmentVariable ("HOME", folder.string());
        setEnvironmentVariable ("XDG_CONFIG_HOME", applicationDataIn (folder).string());
    }

    ~LoopbackHome()
    {
        std::error_code ignored;
        std::filesystem::remove_all (folder, ignored);
    }

    LoopbackHome (const LoopbackHome&) = delete;
    LoopbackHome& operator= (const LoopbackHome&) = delete;

    const std::filesystem::path folder;
};
