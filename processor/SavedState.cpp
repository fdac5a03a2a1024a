#include "processor/SavedState.h"

#include "processor/StateTextGrammar.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr juce::uint32 stateMagic = 0x21324356;

// A state of twenty parameters is under 2 KB; the limit leaves room for many more.
constexpr int maximumStateTextBytes = 64 * 1024;

// The number that the text begins with, after blanks and a '+', or 0: what the framework
// reads from it, without its reader's overflow on exponents of many digits.
double numberAtStart (const juce::String& text)
{
    const auto trimmed = text.trimStart();
    const auto utf8 = (trimmed.startsWithChar ('+') ? trimmed.substring (1) : trimmed).toStdString();
    double value = 0.0;
    if (std::from_chars (utf8.data(), utf8.data() + utf8.size(), value).ec == std::errc::result_out_of_range)
    {
        // Beyond what a double holds: far too small when its exponent is negative, else far too large.
        const auto tooSmall = juce::String (utf8).containsIgnoreCase ("e-");
        value = tooSmall ? 0.0 : (utf8[0] == '-' ? -1.0 : 1.0) * std::numeric_limits<double>::max();
    }
    return value;
}
}

std::unique_ptr<juce::XmlElement> readSavedStateXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != stateMagic)
        return {};

    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (declaredLength <= 0)
        return {};

    // The framework's string ends at the first zero byte, and so does the text checked here.
    const auto* text = static_cast<const char*> (data) + 8;
    const auto available = (size_t) juce::jmin (sizeInBytes - 8, declaredLength);
    const int length = (int) strnlen (text, available);

    if (length > maximumStateTextBytes
        || ! juce::CharPointer_UTF8::isValidString (text, length)
        || ! hasPlainStateXmlShape (text, length))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text, length));
}

juce::ValueTree parameterTreeFromSavedXml (const juce::XmlElement& xml, juce::AudioProcessorValueTreeState& parameters)
{
    static const juce::Identifier parameterType ("PARAM"), idProperty ("id"), valueProperty ("value");

    // In the order of the processor's own tree, which is the order that it writes.
    juce::ValueTree tree (parameters.state.getType());
    for (const auto& own : parameters.copyState())
    {
        auto* parameter = parameters.getParameter (own.getProperty (idProperty).toString());
        if (parameter == nullptr)
            continue;

        const juce::XmlElement* named = nullptr;
        for (auto* child : xml.getChildIterator())
            if (child->getStringAttribute (idProperty) == parameter->paramID)
                named = child;

        const auto fallback = (double) parameter->convertFrom0to1 (parameter->getDefaultValue());
        auto value = fallback;
        if (named != nullptr && named->hasAttribute (valueProperty))
        {
            const auto& range = parameter->getNormalisableRange();
            const auto read = numberAtStart (named->getStringAttribute (valueProperty));
            value = std::isfinite (read) ? juce::jlimit ((double) range.start, (double) range.end, read) : fallback;
        }

        tree.appendChild (juce::ValueTree (parameterType, { { idProperty, parameter->paramID }, { valueProperty, value } }), nullptr);
    }
    return tree;
}
