#pragma once

#include "tests/support/LoopbackHome.h"

#include <filesystem>
#include <fstream>
#include <string>

// Keeps the framework's audio device scan off the machine's own devices, so that a test
// program never opens the default device nor joins another program's JACK server. JACK
// looks for a server of a name that no one runs, and never starts one; ALSA reads an
// empty configuration in the test home, so it knows no device at all, not even "default".
inline void hideTheMachinesAudioDevices (const std::filesystem::path& home)
{
    const auto configuration = home / "no-devices.alsa.conf";
    std::ofstream { configuration };
    setEnvironmentVariable ("ALSA_CONFIG_PATH", configuration.string());
    setEnvironmentVariable ("JACK_DEFAULT_SERVER", "harmora-tests-no-server-" + home.filename().string());
    setEnvironmentVariable ("JACK_NO_START_SERVER", "1");
}
