#include "tests/fuzz/FuzzTarget.h"

#include "update/UpdateAnswer.h"

#include <cstring>

namespace
{
// Any body is refused or told without reading more than one byte past the bound, and one
// over the bound is refused.
bool readAnswer (const uint8_t* data, size_t size)
{
    juce::MemoryInputStream body (data, size, false);
    const auto answer = harmora::readUpdateAnswer (body);
    const auto bound = (size_t) harmora::largestUpdateAnswerBytes;
    return (size_t) body.getPosition() <= bound + 1 && (size <= bound || ! answer.has_value());
}

std::vector<juce::MemoryBlock> answerSeeds()
{
    const char* const answers[] {
        R"({"ok":true,"atualizar":true,"ultima":{"versao":"1.2.0","url":"https://example.invalid/baixar/1.2.0"}})",
        R"({"ok":true,"atualizar":false})",
        R"({"ok":false})",
    };

    std::vector<juce::MemoryBlock> seeds;
    for (auto* answer : answers)
        seeds.emplace_back (answer, strlen (answer));
    return seeds;
}
}

const FuzzTarget updateAnswerTarget { "update-answer", readAnswer, answerSeeds };
