/*
 * Exercises HarmoraProcessor through its public interface: first its saved state, then its bus
 * layouts, identity and factory. The state tests move parameters with small helpers, pass a binary
 * block through getStateInformation and setStateInformation, and read the parameters back. Such a
 * block is four magic bytes, a four-byte little-endian length, the XML text and one closing byte,
 * so it is nine bytes longer than its text. Blocks come from the processor itself, from parsed
 * XML, or from raw text when the XML is deliberately malformed. Tests share no processor, so they
 * can run in any order.
 */
#include <gtest/gtest.h>

#include "processor/HarmoraProcessor.h"

#include <string>

namespace
{
// Takes the value in the parameter's own units, such as 7 for "key", and normalises it because
// setValueNotifyingHost expects 0 to 1. The id must exist: getParameter gives null for an unknown
// one, and the result is dereferenced at once.
void setParameter (HarmoraProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Gives the value in the parameter's own units, unlike allValues, which gives normalised ones. The
// raw value is an atomic, hence the load.
float parameterValue (HarmoraProcessor& processor, const juce::String& id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

// Normalised values in the order of getParameters, so two processors can be compared index by
// index.
std::vector<float> allValues (HarmoraProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

// Every parameter away from its default, so a restore that falls back to defaults shows.
void setNonDefaultValues (HarmoraProcessor& processor)
{
    setParameter (processor, "key", 7.0f);
    setParameter (processor, "scale", 1.0f);
    // The order must match VoiceTable, because the same index picks the id here and the default
    // gender there.
    const juce::StringArray voices { "oct_down", "third_down", "third_up", "fifth_up", "oct_up" };
    for (int i = 0; i < voices.size(); ++i)
    {
        // Flips whatever the default is, so this needs no change if a voice's default does.
        auto* on = processor.parameters.getParameter (voices[i] + "_on");
        on->setValueNotifyingHost (on->getValue() > 0.5f ? 0.0f : 1.0f);
        // Volumes run 0.1, 0.2 and so on up to 0.5, so values swapped between voices would show.
        setParameter (processor, voices[i] + "_vol", 0.1f + 0.1f * (float) i);
        // Steps to the next of three choices and wraps: the default 2 of "oct_up" becomes (2 + 1)
        // % 3 = 0.
        setParameter (processor, voices[i] + "_gender", (float) ((VoiceTable[(size_t) i].defaultGender + 1) % 3));
    }
    setParameter (processor, "humanize", 0.125f);
    setParameter (processor, "width", 0.25f);
    setParameter (processor, "mix", 0.875f);
}

// Wraps well-formed XML the way the framework does. parseXML returns null for text it cannot parse
// and the result is dereferenced, so malformed input belongs in stateWithRawText.
juce::MemoryBlock stateWithXml (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), block);
    return block;
}

// State data around text that need not be valid XML, or even valid UTF-8.
juce::MemoryBlock stateWithRawText (const std::string& text)
{
    juce::MemoryBlock block;
    // Counts the text alone, without the eight header bytes or the closing byte. The loop below
    // writes it lowest byte first: 300 is 0x012C and becomes 2C 01 00 00.
    const auto length = (uint32_t) text.size();
    block.append ("VC2!", 4);
    for (int i = 0; i < 4; ++i)
        block.append (std::string (1, (char) ((length >> (8 * i)) & 0xff)).data(), 1);
    block.append (text.data(), text.size());
    block.append ("", 1);
    return block;
}

juce::String savedXmlText (HarmoraProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    // Skips the eight header bytes and leaves out the closing one, hence size minus nine. The
    // state must hold at least nine bytes.
    return juce::String::fromUTF8 (static_cast<const char*> (state.getData()) + 8, (int) state.getSize() - 9);
}
}

TEST (ProcessorState, BytesOfASavedState)
{
    HarmoraProcessor processor;
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    const auto* bytes = static_cast<const uint8_t*> (state.getData());
    // Stops the test here if the block is too short, since the header indexing and the unsigned
    // "size minus nine" below rely on it.
    ASSERT_GT (state.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");

    // Each byte is widened to unsigned before shifting; as a plain int, a top byte of 0x80 or more
    // would be shifted into the sign bit.
    const auto length = (uint32_t) bytes[4] | ((uint32_t) bytes[5] << 8) | ((uint32_t) bytes[6] << 16) | ((uint32_t) bytes[7] << 24);
    EXPECT_EQ (length, state.getSize() - 9);
    EXPECT_EQ (bytes[state.getSize() - 1], 0);

    const auto xmlText = savedXmlText (processor);
    // The declaration and the root are joined by a space, and the next check pins the whole text
    // to a single line.
    EXPECT_TRUE (xmlText.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Harmora>"));
    EXPECT_FALSE (xmlText.containsChar ('\n'));

    const auto xml = juce::parseXML (xmlText);
    ASSERT_NE (xml, nullptr);
    // Key and scale make 2, five voices with on, volume and gender make 15, and humanize, width
    // and mix make 3: 20 in all. Adding a parameter changes this number.
    EXPECT_EQ (xml->getNumChildElements(), 20);
    for (auto* element : xml->getChildIterator())
    {
        EXPECT_EQ (element->getTagName(), "PARAM");
        EXPECT_TRUE (element->hasAttribute ("id"));
        EXPECT_TRUE (element->hasAttribute ("value"));
    }
    // Nothing was changed on this processor, so this shows that defaults are written too, and in
    // the parameter's own units rather than normalised.
    EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "oct_up_gender")->getDoubleAttribute ("value"), 2.0);
}

TEST (ProcessorState, RoundTripRestoresEveryParameter)
{
    HarmoraProcessor source;
    setNonDefaultValues (source);
    juce::MemoryBlock state;
    source.getStateInformation (state);

    HarmoraProcessor restored;
    // Without a difference beforehand, the comparison below would pass even if the restore did
    // nothing.
    ASSERT_NE (allValues (restored), allValues (source));
    restored.setStateInformation (state.getData(), (int) state.getSize());

    const auto expected = allValues (source);
    const auto actual = allValues (restored);
    ASSERT_EQ (actual.size(), expected.size());
    // A small tolerance is allowed because each value travels through text and is normalised again
    // on the way back.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1.0e-6f) << source.getParameters()[(int) i]->getName (100);
}

TEST (ProcessorState, RootTagIsComparedIgnoringCase)
{
    HarmoraProcessor processor;
    // The pointer leads to a usable state but the size says zero, so "mix" has to stay at its
    // default 0.5. The temporary block lives until the end of the call.
    processor.setStateInformation (stateWithXml ("<HARMORA><PARAM id=\"mix\" value=\"0.25\"/></HARMORA>").getData(), 0);
    EXPECT_FLOAT_EQ (parameterValue (processor, "mix"), 0.5f) << "zero bytes carry no state";

    const auto state = stateWithXml ("<HARMORA><PARAM id=\"mix\" value=\"0.25\"/></HARMORA>");
    processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FLOAT_EQ (parameterValue (processor, "mix"), 0.25f);
}

TEST (ProcessorState, MissingElementTakesItsDefaultAndUnknownIdsAreIgnored)
{
    HarmoraProcessor processor;
    // Starting away from the defaults separates "reset" from "left alone": "mix" must go from
    // 0.875 back to 0.5, and "oct_up_gender" from 0 back to 2.
    setNonDefaultValues (processor);

    const auto state = stateWithXml ("<Harmora><PARAM id=\"key\" value=\"4\"/><PARAM id=\"nonsense\" value=\"1\"/></Harmora>");
    processor.setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_FLOAT_EQ (parameterValue (processor, "key"), 4.0f);
    EXPECT_FLOAT_EQ (parameterValue (processor, "mix"), 0.5f);
    EXPECT_FLOAT_EQ (parameterValue (processor, "oct_up_gender"), 2.0f);
    EXPECT_FLOAT_EQ (parameterValue (processor, "third_up_on"), 1.0f);
}

TEST (ProcessorState, BadDataChangesNothing)
{
    // Holds the values every case must still show afterwards, and supplies the good block that
    // several cases damage.
    HarmoraProcessor reference;
    setNonDefaultValues (reference);
    juce::MemoryBlock good;
    reference.getStateInformation (good);

    // Works on a copy, so one case's damage cannot leak into the next.
    auto withBytes = [&] (std::function<void (juce::MemoryBlock&)> change)
    {
        juce::MemoryBlock block (good);
        change (block);
        return block;
    };
    // Overwrites only bytes 4 to 7, lowest byte first, leaving magic and text intact.
    auto setLength = [] (juce::MemoryBlock& block, uint32_t length)
    {
        for (int i = 0; i < 4; ++i)
            block[4 + (size_t) i] = (char) ((length >> (8 * i)) & 0xff);
    };

    // The cases with readable XML ask for values other than the 0.875 set beforehand, so accepting
    // them would show. 0x80000000 is the lowest value of a signed 32-bit length. Halving the block
    // leaves its length field claiming the full text. The explicit 52 keeps the text beyond its
    // embedded zero, where a plain C string would end. 1114112 is 0x110000, one past the last
    // Unicode code point, and the random bytes use a fixed seed, so they repeat on each run.
    const struct { const char* what; juce::MemoryBlock data; } cases[] = {
        { "empty", {} },
        { "exactly eight bytes", withBytes ([] (auto& b) { b.setSize (8); }) },
        { "wrong magic", withBytes ([] (auto& b) { b[0] = 'X'; }) },
        { "length field zero", withBytes ([&] (auto& b) { setLength (b, 0); }) },
        { "length field negative", withBytes ([&] (auto& b) { setLength (b, 0x80000000u); }) },
        { "other root tag", stateWithXml ("<Other><PARAM id=\"mix\" value=\"0.1\"/></Other>") },
        { "not xml", withBytes ([] (auto& b) { std::memset ((char*) b.getData() + 8, '#', b.getSize() - 9); }) },
        { "truncated xml", withBytes ([] (auto& b) { b.setSize (b.getSize() / 2); }) },
        { "random bytes", withBytes ([] (auto& b) { juce::Random r (7); for (size_t i = 0; i < b.getSize(); ++i) b[i] = (char) r.nextInt (256); }) },
        // Text that the framework's parser loops on or reads beyond.
        { "invalid UTF-8", stateWithRawText ("<Harmora><PARAM id=\"mix\" value=\"0.1\xff\xfe\"/></Harmora>") },
        { "UTF-8 cut short", stateWithRawText ("<Harmora><PARAM id=\"mix\" value=\"0.1\"/></Harmora>\xe2\x82") },
        { "hex reference beyond Unicode", stateWithRawText ("<Harmora><PARAM id=\"mix\" value=\"&#xffffff;\"/></Harmora>") },
        { "hex reference cut off by a zero byte", stateWithRawText (std::string ("<Harmora><PARAM id=\"mix\" value=\"&#xff\0;\"/></Harmora>", 52)) },
        { "processing instruction before text in an element",
          stateWithRawText ("<?xml version=\"1.0\"?> <Harmora><PARAM id=\"mix\" value=\"0.1\"/><?x?>></Harmora>") },
        { "unknown entity holding markup", stateWithRawText ("<Harmora><PARAM id=\"mix\" value=\"0.1\"/>&<a>&#xC;</Harmora>") },
        { "decimal reference beyond Unicode", stateWithRawText ("<Harmora><PARAM id=\"mix\" value=\"&#1114112;\"/></Harmora>") },
        { "text far larger than any state",
          stateWithRawText ("<Harmora><PARAM id=\"mix\" value=\"0.1\" pad=\"" + std::string (1 << 20, ' ') + "\"/></Harmora>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new processor per case, moved off its defaults, so both a partial load and a fall back
        // to defaults would be noticed.
        HarmoraProcessor processor;
        setNonDefaultValues (processor);
        processor.setStateInformation (c.data.getData(), (int) c.data.getSize());
        EXPECT_EQ (allValues (processor), allValues (reference));
    }
}

TEST (ProcessorState, PredefinedEntitiesAndCharacterReferencesAreStillRead)
{
    HarmoraProcessor processor;
    // 46 is the decimal code of "." and 0x30 the hexadecimal code of "0", so the values read 0.25
    // and 0.75. The third element puts the five named entities before its id, so they must be read
    // through correctly to reach the value.
    const auto state = stateWithRawText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Harmora>"
                                         "<PARAM id=\"mix\" value=\"0&#46;25\"/>"
                                         "<PARAM id=\"width\" value=\"&#x30;.75\"/>"
                                         "<PARAM note=\"&amp;&lt;&gt;&quot;&apos;\" id=\"humanize\" value=\"0.125\"/>"
                                         "</Harmora>");
    processor.setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_FLOAT_EQ (parameterValue (processor, "mix"), 0.25f);
    EXPECT_FLOAT_EQ (parameterValue (processor, "width"), 0.75f);
    EXPECT_FLOAT_EQ (parameterValue (processor, "humanize"), 0.125f);
}

TEST (ProcessorState, NonFiniteValuesTakeTheDefaultAndOutOfRangeOnesAreClamped)
{
    // Three rules are covered. Text naming a NaN or an infinity gives the default, as "inf" gives
    // "width" 0.7. A number out of range goes to the nearer end, even with an exponent too large
    // for a double, so "-4e999999" gives 0. A number within range is kept, including one with a
    // leading blank and plus sign.
    const struct { const char* id; const char* value; float expected; } cases[] = {
        { "mix", "NaN", 0.5f },
        { "width", "inf", 0.7f },
        { "humanize", "-inf", 0.5f },
        { "oct_up_gender", "nan", 2.0f },
        { "key", "1e30", 11.0f },
        { "scale", "-7", 0.0f },
        { "third_up_vol", "3.5", 1.0f },
        { "oct_down_on", "-1e300", 0.0f },
        { "fifth_up_vol", "0.25", 0.25f },
        { "third_down_vol", " +0.5", 0.5f },
        { "oct_down_vol", "0.6E999999999988079271", 1.0f },
        { "oct_up_vol", "1e-999999999999", 0.0f },
        { "third_down_gender", "-4e999999", 0.0f },
    };

    // Values are pasted in unescaped, so a case must not contain quotes or markup characters.
    juce::String xml ("<Harmora>");
    for (const auto& c : cases)
        xml << "<PARAM id=\"" << c.id << "\" value=\"" << c.value << "\"/>";
    xml << "</Harmora>";

    HarmoraProcessor processor;
    // Moves "mix" to 0.875 and "humanize" to 0.125 first, so that their expected 0.5 can only come
    // from a reset.
    setNonDefaultValues (processor);
    const auto state = stateWithXml (xml);
    processor.setStateInformation (state.getData(), (int) state.getSize());

    for (const auto& c : cases)
        EXPECT_EQ (parameterValue (processor, c.id), c.expected) << c.id << " = " << c.value;
}

TEST (ProcessorState, ADamagedStateIsSavedAgainAsTheProcessorsOwn)
{
    // Gives 5,000 distinct names, a0 to a4999, so that this case is about quantity and not about
    // repeated attributes.
    std::string manyAttributes;
    for (int i = 0; i < 5000; ++i)
        manyAttributes += " a" + std::to_string (i) + "=\"1\"";

    // For a repeated attribute the first value counts, while for repeated elements the last one
    // does. A PARAM nested inside an unknown element is not read. The bytes ED A0 80 encode
    // U+D800, which valid UTF-8 does not allow.
    const struct { const char* what; std::string xml; float mix; } cases[] = {
        { "a repeated attribute", R"(<Harmora><PARAM id="mix" value="0.25" value="0.75"/></Harmora>)", 0.25f },
        { "two elements for one parameter", R"(<Harmora><PARAM id="mix" value="0.25"/><PARAM id="mix" value="0.75"/></Harmora>)", 0.75f },
        { "the UTF-8 bytes of a surrogate", "<Harmora><PARAM id=\"mix\" value=\"0.25\" nota=\"\xed\xa0\x80\"/></Harmora>", 0.25f },
        { "newlines and tabs in an attribute", "<Harmora><PARAM id=\"mix\" value=\"0.25\" nota=\"a\n\tb\r\"/></Harmora>", 0.25f },
        { "5,000 unknown attributes", "<Harmora" + manyAttributes + R"(><PARAM id="mix" value="0.25"/></Harmora>)", 0.25f },
        { "an unknown element and its children", R"(<Harmora><EXTRA id="x"><PARAM id="mix" value="0.75"/></EXTRA><PARAM id="mix" value="0.25"/></Harmora>)", 0.25f },
        { "an element without an id", R"(<Harmora><PARAM value="0.75"/><PARAM id="mix" value="0.25"/></Harmora>)", 0.25f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new processor has "mix" at 0.5, so neither 0.25 nor 0.75 can appear unless the state
        // was read.
        HarmoraProcessor processor;
        const auto state = stateWithRawText (c.xml);
        processor.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_FLOAT_EQ (parameterValue (processor, "mix"), c.mix);

        // What it saves is what a processor that never saw the damage saves, and so is
        // what reopening that restores.
        HarmoraProcessor clean;
        setParameter (clean, "mix", c.mix);
        // Comparing whole texts also catches leftover attributes, extra elements and a changed
        // order, which comparing values would miss.
        EXPECT_EQ (savedXmlText (processor), savedXmlText (clean));
    }
}

TEST (ProcessorObject, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    // Only mono or stereo into stereo is accepted; a disabled bus on either side is refused.
    const struct { const char* what; Set input; Set output; bool supported; } cases[] = {
        { "mono in, stereo out", Set::mono(), Set::stereo(), true },
        { "stereo in, stereo out", Set::stereo(), Set::stereo(), true },
        { "stereo in, mono out", Set::stereo(), Set::mono(), false },
        { "disabled input", Set::disabled(), Set::stereo(), false },
        { "disabled output", Set::stereo(), Set::disabled(), false },
        { "three channels in", Set::createLCR(), Set::stereo(), false },
        { "quadraphonic out", Set::stereo(), Set::quadraphonic(), false },
        { "5.1 in and out", Set::create5point1(), Set::create5point1(), false },
    };

    HarmoraProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Built anew for each case because add appends, and a reused layout would gather more
        // buses each time.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported);
    }

    // Empty bus lists must be refused too, which differs from a bus that is present but disabled.
    juce::AudioProcessor::BusesLayout noBuses;
    EXPECT_FALSE (processor.checkBusesLayoutSupported (noBuses));
}

TEST (ProcessorObject, IdentityBusesAndPrograms)
{
    HarmoraProcessor processor;
    EXPECT_EQ (processor.getName(), "Harmora");
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 0.2);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());

    // These stop the test on a wrong count, since getBus returns null for a missing index and is
    // dereferenced below.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Entrada");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Saida");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabled());

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // Index 3 lies beyond the single program, and the rename targets the existing one. Both must
    // have no effect, as the checks below confirm.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // The name holds the two-byte UTF-8 character C3 A3, so it goes through CharPointer_UTF8;
    // juce::String expects plain ASCII from an ordinary char pointer.
    EXPECT_EQ (processor.getProgramName (0), juce::String (juce::CharPointer_UTF8 ("Padr\xc3\xa3o")));
    EXPECT_EQ (processor.getProgramName (5), juce::String());
}

TEST (ProcessorObject, FactoryMakesAProcessor)
{
    // The factory hands over a raw pointer that the caller owns, so it is put in a unique_ptr at
    // once. The cast below yields null for a null pointer as well as for another type.
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    EXPECT_NE (dynamic_cast<HarmoraProcessor*> (processor.get()), nullptr);
}
