#include "update/UpdateAnswer.h"

namespace harmora
{
namespace
{
// An answer nests two levels; this leaves room for the service to grow.
constexpr int deepestNesting = 16;

// Longer runs of digits overflow the integers in the framework's number readers.
constexpr int longestDigitRun = 9;

bool isDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

// True when the framework's JSON parser may be given the text: its arrays and objects nest
// at most deepestNesting levels (the parser recurses once per level), no number has
// more than nine digits in a row, and every minus sign is followed by a digit (the parser
// takes any character after a minus sign, and blanks, for the number's first digit, even a
// quote or a bracket). Brackets, digits and signs inside strings, in either quote and with
// their escapes, do not count. Where the parser and this could still part (a quote or a
// bracket where no value may stand), the parser stops with an error first.
bool suitsTheParser (juce::String::CharPointerType text)
{
    int depth = 0, digitRun = 0;
    juce::juce_wchar quote = 0;

    for (;;)
    {
        const auto c = text.getAndAdvance();
        if (c == 0)
            return true;

        digitRun = quote == 0 && isDigit (c) ? digitRun + 1 : 0;
        if (digitRun > longestDigitRun)
            return false;

        if (quote != 0)
        {
            if (c == '\\' && text.getAndAdvance() == 0)
                return true;
            if (c == quote)
                quote = 0;
        }
        else if (c == '-' && ! isDigit (*text))
        {
            return false;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > deepestNesting)
                return false;
        }
        else if ((c == ']' || c == '}') && depth > 0)
        {
            --depth;
        }
    }
}
}

std::optional<UpdateOffer> readUpdateAnswer (juce::InputStream& body)
{
    juce::MemoryOutputStream bytes;
    bytes.writeFromInputStream (body, largestUpdateAnswerBytes + 1);
    if (bytes.getDataSize() > (size_t) largestUpdateAnswerBytes)
        return {};

    // Read as the framework reads a whole stream into text.
    const auto text = juce::String::createStringFromData (bytes.getData(), (int) bytes.getDataSize());
    if (! suitsTheParser (text.getCharPointer()))
        return {};

    const auto json = juce::JSON::parse (text);
    if (! static_cast<bool> (json["ok"]))
        return {};

    const auto& latest = json["ultima"];
    if (! static_cast<bool> (json["atualizar"]) || ! latest.isObject())
        return UpdateOffer {};

    return UpdateOffer { latest["versao"].toString(), latest["url"].toString() };
}
}
