#pragma once

#include "processor/HarmonySettings.h"

#include <initializer_list>

// A snapshot with the given voices on at the volume a render of them uses.
inline HarmonySettings settingsWithVoices (std::initializer_list<int> voices, float humanize = 0.0f)
{
    HarmonySettings settings;
    settings.humanize = humanize;
    for (int v : voices)
    {
        settings.on[v] = true;
        settings.volume[v] = 0.8f;
    }
    return settings;
}

inline HarmonySettings settingsWithAllVoices (float humanize)
{
    return settingsWithVoices ({ 0, 1, 2, 3, 4 }, humanize);
}
