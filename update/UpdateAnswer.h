#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace harmora
{
// What an accepted answer of the update service tells: the newer version offered and its
// download address, both empty when no newer version is offered.
struct UpdateOffer
{
    juce::String version;
    juce::String downloadUrl;
};

// The answer's body is read up to this size; a larger one is refused unread.
constexpr int largestUpdateAnswerBytes = 64 * 1024;

// Reads an answer body from the stream and tells what it says, or nothing when it is
// refused: larger than largestUpdateAnswerBytes; nested deeper than an answer ever is (the
// framework's JSON parser recurses once per level, so a deep one would overflow the stack)
// or holding a number that its number readers overflow on, both checked before it is
// parsed; not JSON; or without "ok" true.
std::optional<UpdateOffer> readUpdateAnswer (juce::InputStream& body);
}
