/*
 * Builds the parameter layout: key and scale, then a switch, a volume and a gender for each row of
 * the voice table, then the three global amounts. The float parameters share one range and one
 * percent text. Names with accents pass through the UTF-8 conversion before they reach the
 * framework.
 */
#include "processor/Parameters.h"

#include "processor/VoiceTable.h"

namespace
{
constexpr int parameterVersion = 1;

juce::ParameterID makeId (const juce::String& id)
{
    return { id, parameterVersion };
}

juce::NormalisableRange<float> unitRange()
{
    // From 0 to 1 with interval 0, so values are not snapped to steps, and skew 1, so the mapping
    // is linear.
    return { 0.0f, 1.0f, 0.0f, 1.0f, false };
}

std::unique_ptr<juce::AudioParameterFloat> makePercent (const juce::String& id, const juce::String& name, float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat> (makeId (id), name, unitRange(), defaultValue, percentAttributes());
}
}

juce::StringArray makeKeyNames()
{
    // The position is the value that a saved state holds, so inserting or reordering entries would
    // change the key of existing states. The escapes keep the accents independent of the source
    // file's encoding.
    static constexpr const char* names[] = {
        u8"C (D\u00f3)", u8"C# (D\u00f3#)", u8"D (R\u00e9)", u8"D# (R\u00e9#)", "E (Mi)", u8"F (F\u00e1)",
        u8"F# (F\u00e1#)", "G (Sol)", "G# (Sol#)", u8"A (L\u00e1)", u8"A# (L\u00e1#)", "B (Si)"
    };

    juce::StringArray keyNames;
    for (auto* name : names)
        keyNames.add (stringFromUtf8 (name));
    return keyNames;
}

juce::String percentText (float value, int)
{
    // Rounds to whole percents for display only: 0.704 shows as 70%, while the parameter keeps
    // 0.704.
    return juce::String (juce::roundToInt (value * 100.0f)) + "%";
}

juce::AudioParameterFloatAttributes percentAttributes()
{
    return juce::AudioParameterFloatAttributes().withStringFromValueFunction (percentText);
}

juce::String stringFromUtf8 (const char* text)
{
    return text == nullptr ? juce::String() : juce::String (juce::CharPointer_UTF8 (text));
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (std::make_unique<juce::AudioParameterChoice> (makeId ("key"), "Tom", makeKeyNames(), 0));
    layout.add (std::make_unique<juce::AudioParameterChoice> (makeId ("scale"), "Escala", juce::StringArray { "Maior", "Menor" }, 0));

    for (const auto& voice : VoiceTable)
    {
        const juce::String id (voice.id);
        const auto name = stringFromUtf8 (voice.name);

        // The suffixes are part of the saved ids: a voice with id "x" gives "x_on", "x_vol" and
        // "x_gender". After a renaming, older states no longer match and the parameter takes its
        // default.
        layout.add (std::make_unique<juce::AudioParameterBool> (makeId (id + "_on"), name, voice.defaultOn));
        layout.add (makePercent (id + "_vol", name + " Volume", defaultVolume));
        layout.add (std::make_unique<juce::AudioParameterChoice> (makeId (id + "_gender"), name + " Voz",
                                                                  juce::StringArray { "Natural", "Masculina", "Feminina" },
                                                                  voice.defaultGender));
    }

    layout.add (makePercent ("humanize", "Humanizar", defaultHumanize));
    layout.add (makePercent ("width", "Largura", defaultWidth));
    layout.add (makePercent ("mix", "Mix", defaultMix));
    return layout;
}
