#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

// The update service address that every test home carries: a port on this machine on which
// nothing listens, so the update check of each processor ends at once and no host name is
// ever looked up.
inline const char* const closedLoopbackService = "http://127.0.0.1:1/api/harmora";

// Writes the update service's override file into the application-data folder of home.
// Plain standard C++, so that it also serves before the framework's statics exist.
inline void pointUpdateServiceAt (const std::filesystem::path& home, const std::string& baseUrl = closedLoopbackService)
{
    const auto folder = home / ".config" / "Harmora";
    std::filesystem::create_directories (folder);
    std::ofstream (folder / "servidor.txt", std::ios::trunc) << baseUrl << "\n";
}

// Gives the process a fresh HOME of its own, whose update service is the closed loopback
// port, and removes it at the end. Every program that builds processors holds one.
class LoopbackHome
{
public:
    LoopbackHome()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "harmora-home-XXXXXX").string();
        if (mkdtemp (pattern.data()) == nullptr)
            std::abort();

        folder = pattern;
        pointUpdateServiceAt (folder);
        setenv ("HOME", folder.c_str(), 1);
        setenv ("XDG_CONFIG_HOME", (folder / ".config").c_str(), 1);
    }

    ~LoopbackHome()
    {
        std::error_code ignored;
        std::filesystem::remove_all (folder, ignored);
    }

    LoopbackHome (const LoopbackHome&) = delete;
    LoopbackHome& operator= (const LoopbackHome&) = delete;

private:
    std::filesystem::path folder;
};
