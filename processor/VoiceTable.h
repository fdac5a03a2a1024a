#pragma once

#include <array>

// The five harmony voices in voice order. The index is the parameter order, the
// engine's voice, the editor's card and the stem number everywhere in the system.
struct VoiceInfo
{
    const char* id;        // ASCII prefix of the voice's parameter ids
    const char* name;      // UTF-8 display name
    int degreeSteps;       // harmony interval in scale steps
    float pan;             // -1 left .. +1 right, before the width scales it
    bool defaultOn;
    int defaultGender;     // 0 Natural, 1 Masculina, 2 Feminina
};

constexpr int numVoices = 5;

inline constexpr std::array<VoiceInfo, numVoices> VoiceTable {{
    { "oct_down",   u8"8\u00aa Abaixo", -7, -0.15f, false, 1 },
    { "third_down", u8"3\u00aa Abaixo", -2, -0.70f, false, 0 },
    { "third_up",   u8"3\u00aa Acima",   2,  0.70f, true,  0 },
    { "fifth_up",   u8"5\u00aa Acima",   4, -0.45f, true,  0 },
    { "oct_up",     u8"8\u00aa Acima",   7,  0.45f, false, 2 },
}};

// The voice's name as written in its stem file name, parallel to VoiceTable.
inline constexpr std::array<const char*, numVoices> stemFileNames {
    "8a Abaixo", "3a Abaixo", "3a Acima", "5a Acima", "8a Acima"
};

// Formant factor of each voice type: Natural, Masculina, Feminina.
inline constexpr std::array<float, 3> formantFactors { 1.0f, 0.86f, 1.16f };

inline constexpr std::array<int, 7> majorScale { 0, 2, 4, 5, 7, 9, 11 };
inline constexpr std::array<int, 7> minorScale { 0, 2, 3, 5, 7, 8, 10 };
