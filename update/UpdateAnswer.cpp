#include "update/UpdateAnswer.h"

namespace harmora
{
namespace
{
// An answer nests two levels; this leaves room for the service to grow.
constexpr int deepestNesting = 16;

// True when the arrays and objects of the text nest deeper than the limit at some point.
// It follows the framework's parser: brackets inside strings, in either quote and with
// their escapes, do not count. Where the two could part (a quote where no value may start),
// the parser stops with an error first.
bool nestsDeeperThan (juce::String::CharPointerType text, int limit)
{
    int depth = 0;
    juce::juce_wchar quote = 0;

    for (;;)
    {
        const auto c = text.getAndAdvance();
        if (c == 0)
            return false;

        if (quote != 0)
        {
            if (c == '\\' && text.getAndAdvance() == 0)
                return false;
            if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > limit)
                return true;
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
    if (nestsDeeperThan (text.getCharPointer(), deepestNesting))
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
