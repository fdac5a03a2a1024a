#include "processor/SavedState.h"

#include <cmath>

namespace
{
constexpr juce::uint32 stateMagic = 0x21324356;

// A state of twenty parameters is under 2 KB; the limit leaves room for many more.
constexpr int maximumStateTextBytes = 64 * 1024;

constexpr juce::juce_wchar largestCodePoint = 0x10ffff;

int hexDigitValue (char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// False when some "&#...;" or "&#x...;" in the text names a code point beyond Unicode.
bool characterReferencesAreUnicode (const char* text, int length)
{
    for (int i = 0; i + 1 < length; ++i)
    {
        if (text[i] != '&' || text[i + 1] != '#')
            continue;

        int j = i + 2;
        const bool hex = j < length && (text[j] == 'x' || text[j] == 'X');
        const int base = hex ? 16 : 10;
        if (hex)
            ++j;

        juce::int64 value = 0;
        for (; j < length; ++j)
        {
            const int digit = hex ? hexDigitValue (text[j]) : (text[j] >= '0' && text[j] <= '9' ? text[j] - '0' : -1);
            if (digit < 0)
                break;

            value = value * base + digit;
            if (value > largestCodePoint)
                return false;
        }
    }
    return true;
}
}

std::unique_ptr<juce::XmlElement> readSavedStateXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != stateMagic)
        return {};

    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (declaredLength <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    const int length = juce::jmin (sizeInBytes - 8, declaredLength);

    if (length > maximumStateTextBytes
        || ! juce::CharPointer_UTF8::isValidString (text, length)
        || ! characterReferencesAreUnicode (text, length))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text, length));
}

void keepParameterValuesInRange (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters)
{
    static const juce::Identifier idProperty ("id"), valueProperty ("value");

    for (auto child : state)
    {
        auto* parameter = parameters.getParameter (child.getProperty (idProperty).toString());
        if (parameter == nullptr || ! child.hasProperty (valueProperty))
            continue;

        const auto& range = parameter->getNormalisableRange();
        const auto value = (double) child.getProperty (valueProperty);
        const auto safe = std::isfinite (value) ? juce::jlimit ((double) range.start, (double) range.end, value)
                                                : (double) parameter->convertFrom0to1 (parameter->getDefaultValue());
        if (safe != value)
            child.setProperty (valueProperty, safe, nullptr);
    }
}
