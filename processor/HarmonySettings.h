#pragma once

#include "VoiceTable.h"

// Per-block snapshot of every parameter but "mix": what the engine and the renderer work from.
struct HarmonySettings
{
    int key = 0;            // pitch class of the tonic, 0 = C
    int scale = 0;          // 0 major, 1 minor
    float humanize = 0.5f;
    float width = 0.7f;
    bool on[numVoices] {};
    float volume[numVoices] {};
    int gender[numVoices] {};
};
