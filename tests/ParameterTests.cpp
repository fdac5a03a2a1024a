/*
 * Pins down what the host sees of the processor's parameters and what readSettings makes of them.
 * The hostOrder table is the reference: the first test compares it with the live parameters index
 * by index, and the damaged-state test takes its ids from it. The Parameters tests cover order,
 * kinds, texts and parsing. The Settings tests change values, through the host's route or directly
 * in the raw storage, and then check the snapshot taken afterwards.
 */
#include <gtest/gtest.h>

#include "processor/HarmoraProcessor.h"
#include "processor/Parameters.h"

#include <limits>

namespace
{
struct ExpectedParameter
{
    const char* id;
    const char* name;   // UTF-8
    float defaultValue; // unnormalised
};

// A row's position is the parameter's index in the host, so inserting or moving a row asserts a
// new host order. Defaults of choices are item indexes: 2.0 means the third item. The space after
// \xaa also ends the hex escape; without it the A of Abaixo would be read as another hex digit.
const ExpectedParameter hostOrder[] = {
    { "key", "Tom", 0.0f },
    { "scale", "Escala", 0.0f },
    { "oct_down_on", "8\xc2\xaa Abaixo", 0.0f },
    { "oct_down_vol", "8\xc2\xaa Abaixo Volume", 0.7f },
    { "oct_down_gender", "8\xc2\xaa Abaixo Voz", 1.0f },
    { "third_down_on", "3\xc2\xaa Abaixo", 0.0f },
    { "third_down_vol", "3\xc2\xaa Abaixo Volume", 0.7f },
    { "third_down_gender", "3\xc2\xaa Abaixo Voz", 0.0f },
    { "third_up_on", "3\xc2\xaa Acima", 1.0f },
    { "third_up_vol", "3\xc2\xaa Acima Volume", 0.7f },
    { "third_up_gender", "3\xc2\xaa Acima Voz", 0.0f },
    { "fifth_up_on", "5\xc2\xaa Acima", 1.0f },
    { "fifth_up_vol", "5\xc2\xaa Acima Volume", 0.7f },
    { "fifth_up_gender", "5\xc2\xaa Acima Voz", 0.0f },
    { "oct_up_on", "8\xc2\xaa Acima", 0.0f },
    { "oct_up_vol", "8\xc2\xaa Acima Volume", 0.7f },
    { "oct_up_gender", "8\xc2\xaa Acima Voz", 2.0f },
    { "humanize", "Humanizar", 0.5f },
    { "width", "Largura", 0.7f },
    { "mix", "Mix", 0.5f },
};

juce::RangedAudioParameter& parameterAt (HarmoraProcessor& processor, int index)
{
    // The processor hands out base class pointers, and convertFrom0to1 exists only from
    // RangedAudioParameter on.
    return *dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
}
}

TEST (Parameters, HostOrderIdsNamesAndDefaults)
{
    HarmoraProcessor processor;
    // A count mismatch must stop the test here, since the loop indexes both lists with the same i.
    ASSERT_EQ (processor.getParameters().size(), (int) std::size (hostOrder));

    for (int i = 0; i < (int) std::size (hostOrder); ++i)
    {
        SCOPED_TRACE (hostOrder[i].id);
        auto& parameter = parameterAt (processor, i);
        EXPECT_EQ (parameter.getParameterID(), hostOrder[i].id);
        EXPECT_EQ (parameter.getName (100), juce::String (juce::CharPointer_UTF8 (hostOrder[i].name)));
        // JUCE keeps defaults and current values normalised to 0..1, so both are converted before
        // comparing. With three choices, item 1 is stored as 0.5 and item 2 as 1.0.
        EXPECT_FLOAT_EQ (parameter.convertFrom0to1 (parameter.getDefaultValue()), hostOrder[i].defaultValue);
        EXPECT_FLOAT_EQ (parameter.convertFrom0to1 (parameter.getValue()), hostOrder[i].defaultValue);
        EXPECT_EQ (parameter.getVersionHint(), 1);
    }
}

TEST (Parameters, KindsAndChoices)
{
    HarmoraProcessor processor;
    // The cast gives null for an unknown id as well as for a parameter of another kind, so the
    // assertions below catch both.
    auto* key = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter ("key"));
    auto* scale = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter ("scale"));
    auto* gender = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter ("fifth_up_gender"));
    ASSERT_NE (key, nullptr);
    ASSERT_NE (scale, nullptr);
    ASSERT_NE (gender, nullptr);
    EXPECT_EQ (key->choices, makeKeyNames());
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ (scale->choices, (juce::StringArray { "Maior", "Menor" }));
    EXPECT_EQ (gender->choices, (juce::StringArray { "Natural", "Masculina", "Feminina" }));
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (processor.parameters.getParameter ("oct_up_on")), nullptr);

    auto* mix = dynamic_cast<juce::AudioParameterFloat*> (processor.parameters.getParameter ("mix"));
    ASSERT_NE (mix, nullptr);
    EXPECT_EQ (mix->range.start, 0.0f);
    EXPECT_EQ (mix->range.end, 1.0f);
    // An interval of 0 means no snapping and a skew of 1 a linear range, so over 0..1 the
    // normalised value equals the plain one.
    EXPECT_EQ (mix->range.interval, 0.0f);
    EXPECT_EQ (mix->range.skew, 1.0f);
}

TEST (Parameters, KeyNames)
{
    const auto names = makeKeyNames();
    ASSERT_EQ (names.size(), 12);
    // The index counts semitones above C: 2 is D, 6 is F sharp, 11 is B.
    EXPECT_EQ (names[0], juce::String (juce::CharPointer_UTF8 ("C (D\xc3\xb3)")));
    EXPECT_EQ (names[2], juce::String (juce::CharPointer_UTF8 ("D (R\xc3\xa9)")));
    EXPECT_EQ (names[6], juce::String (juce::CharPointer_UTF8 ("F# (F\xc3\xa1#)")));
    EXPECT_EQ (names[10], juce::String (juce::CharPointer_UTF8 ("A# (L\xc3\xa1#)")));
    EXPECT_EQ (names[11], "B (Si)");
}

TEST (Parameters, PercentTextRoundsHalvesToEvenAndIgnoresLength)
{
    // In float arithmetic 0.345f * 100 comes to exactly 34.5 and 0.355f * 100 to 35.5. Rounding
    // halves up would turn the first into 35%, and truncating would turn the second into 35%.
    const struct { float value; const char* text; } cases[] = {
        { 0.7f, "70%" }, { 0.5f, "50%" }, { 0.0f, "0%" }, { 1.0f, "100%" },
        { 0.345f, "34%" }, { 0.355f, "36%" }, { 0.999f, "100%" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (percentText (c.value, 100), c.text);
        // Even the shortest text, 0%, is longer than the one character asked for, so any
        // truncation would show.
        EXPECT_EQ (percentText (c.value, 1), c.text);
    }

    HarmoraProcessor processor;
    EXPECT_EQ (processor.parameters.getParameter ("width")->getCurrentValueAsText(), "70%");
}

TEST (Parameters, HostTextParsingUsesTheLeadingNumberAsTheValue)
{
    HarmoraProcessor processor;
    auto* humanize = processor.parameters.getParameter ("humanize");
    // The text is taken as 70, not as 70 percent, and the range limits it to 1.
    EXPECT_FLOAT_EQ (humanize->getValueForText ("70"), 1.0f);
    EXPECT_FLOAT_EQ (humanize->getValueForText ("0.7"), 0.7f);
}

TEST (Parameters, StringFromUtf8)
{
    EXPECT_EQ (stringFromUtf8 (nullptr), juce::String());
    // Nine bytes but eight characters, because the ordinal sign takes two bytes in UTF-8.
    EXPECT_EQ (stringFromUtf8 ("3\xc2\xaa Acima").length(), 8);
}

TEST (Settings, DefaultProcessorSnapshot)
{
    HarmoraProcessor processor;
    const auto settings = processor.readSettings();
    EXPECT_EQ (settings.key, 0);
    EXPECT_EQ (settings.scale, 0);
    EXPECT_FLOAT_EQ (settings.humanize, 0.5f);
    EXPECT_FLOAT_EQ (settings.width, 0.7f);

    // Voices run in the order of the table above: octave down, third down, third up, fifth up,
    // octave up.
    const bool on[] = { false, false, true, true, false };
    const int gender[] = { 1, 0, 0, 0, 2 };
    for (int i = 0; i < numVoices; ++i)
    {
        EXPECT_EQ (settings.on[i], on[i]) << i;
        EXPECT_FLOAT_EQ (settings.volume[i], 0.7f) << i;
        EXPECT_EQ (settings.gender[i], gender[i]) << i;
    }
}

TEST (Settings, SnapshotFollowsParameterChanges)
{
    HarmoraProcessor processor;
    auto set = [&] (const char* id, float value)
    {
        auto* p = processor.parameters.getParameter (id);
        // The setter expects a normalised value, so key 9 of twelve choices goes in as 9/11.
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    };

    set ("key", 9.0f);
    set ("scale", 1.0f);
    set ("oct_up_on", 1.0f);
    set ("oct_up_vol", 0.0f);
    set ("third_down_gender", 2.0f);
    set ("humanize", 0.25f);

    const auto settings = processor.readSettings();
    EXPECT_EQ (settings.key, 9);
    EXPECT_EQ (settings.scale, 1);
    EXPECT_TRUE (settings.on[4]) << "on depends on the switch alone, not on the volume";
    EXPECT_FLOAT_EQ (settings.volume[4], 0.0f);
    EXPECT_EQ (settings.gender[1], 2);
    EXPECT_FLOAT_EQ (settings.humanize, 0.25f);
}

// A damaged saved state can leave NaN in the raw values; the snapshot must not pass it on.
TEST (Settings, NonFiniteValuesCountAsTheirDefaults)
{
    HarmoraProcessor reference;
    const auto defaults = reference.readSettings();

    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (bad);
        HarmoraProcessor processor;
        // The raw value is an atomic holding the unnormalised number. Storing into it directly
        // skips the conversion and limiting of the normal setters, which is how a bad value gets
        // as far as readSettings.
        for (const auto& parameter : hostOrder)
            processor.parameters.getRawParameterValue (parameter.id)->store (bad);

        const auto settings = processor.readSettings();
        EXPECT_EQ (settings.key, defaults.key);
        EXPECT_EQ (settings.scale, defaults.scale);
        // Exact equality is intended: a NaN equals nothing and would fail. Limiting alone would
        // not pass either, as positive infinity would give a width of 1 instead of 0.7.
        EXPECT_EQ (settings.humanize, defaults.humanize);
        EXPECT_EQ (settings.width, defaults.width);
        for (int i = 0; i < numVoices; ++i)
        {
            EXPECT_EQ (settings.on[i], defaults.on[i]) << i;
            EXPECT_EQ (settings.volume[i], defaults.volume[i]) << i;
            EXPECT_EQ (settings.gender[i], defaults.gender[i]) << i;
        }
    }
}

TEST (Settings, DefaultConstructedRecord)
{
    // Unlike a new processor's snapshot, a bare record has all voices off at volume 0, while
    // humanize and width already hold the parameter defaults.
    const HarmonySettings settings;
    EXPECT_EQ (settings.key, 0);
    EXPECT_FLOAT_EQ (settings.humanize, 0.5f);
    EXPECT_FLOAT_EQ (settings.width, 0.7f);
    for (int i = 0; i < numVoices; ++i)
    {
        EXPECT_FALSE (settings.on[i]);
        EXPECT_EQ (settings.volume[i], 0.0f);
        EXPECT_EQ (settings.gender[i], 0);
    }
}
