/*
 * Checks a voice's card in the editor against the processor's parameters, in both directions: a
 * click on the toggle must reach the parameter, and a change made by the host must reach the card.
 * The card's state is read from pixels of a snapshot, taken as the outline and the toggle's fill.
 * The remaining tests cover a voice that has no parameters, the layout of the children and the
 * text of the toggle.
 */
#include <gtest/gtest.h>

#include "editor/Palette.h"
#include "editor/VoiceCard.h"
#include "processor/HarmoraProcessor.h"
#include "tests/support/OnScreen.h"
#include "tests/support/WrittenFiles.h"

namespace
{
struct VoiceCardTest : testing::Test
{
    TemporaryHome home;
    HarmoraProcessor processor;

    // The id must be one that the processor has, since getParameter gives null for others.
    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor.parameters.getParameter (id); }
};

juce::TextButton& toggleOf (VoiceCard& card) { return childOf<juce::TextButton> (card, 0); }

// What the card shows of its voice's state: the outline on its left edge and the fill of
// its toggle.
struct CardLook
{
    bool outlined;
    juce::uint32 toggleFill;
};

CardLook lookOf (const OnScreen& screen)
{
    const auto image = screen.snapshot();
    // One pixel in from the left edge and at half the height, 204 / 2 = 102.
    const auto edge = image.getPixelAt (1, 102);
    // The outline is amber at alpha 0xe6 over the card; the card alone is cardColour.
    const bool outlined = edge.getRed() > 0xe0 && edge.getGreen() > 0xa8 && edge.getBlue() < 0x30;
    // An edge that is neither amber nor the plain card fails here, so a wrong colour cannot pass
    // as "not outlined".
    EXPECT_TRUE (outlined || edge.getARGB() == cardColour.getARGB()) << edge.toDisplayString (true);
    // The toggle spans (10, 10) to (135, 42), so this point is at its mid height and 4 px inside
    // its left end, clear of the centred text.
    return { outlined, image.getPixelAt (14, 26).getARGB() };
}

constexpr juce::uint32 toggleOff = 0xff333333;
const juce::uint32 toggleOn = amberColour.getARGB();

TEST_F (VoiceCardTest, TheDefaultVoicesShowTheirStateByOutlineAndToggle)
{
    for (const auto& voice : VoiceTable)
    {
        SCOPED_TRACE (voice.id);
        VoiceCard card (processor.parameters, voice);
        OnScreen screen (card, 145, 204);
        const auto look = lookOf (screen);
        EXPECT_EQ (look.outlined, voice.defaultOn);
        EXPECT_EQ (look.toggleFill, voice.defaultOn ? toggleOn : toggleOff);
    }
}

TEST_F (VoiceCardTest, ClickingTheToggleSwitchesTheVoiceAndTheOutline)
{
    VoiceCard card (processor.parameters, VoiceTable[0]);
    OnScreen screen (card, 145, 204);
    auto& on = parameter ("oct_down_on");
    ASSERT_FALSE (lookOf (screen).outlined);

    screen.click (toggleOf (card));
    // Takes the pointer off the toggle, so that no hover shade enters the colour read below. The
    // point is in the gap between the second child, which ends at y 145, and the third, which
    // starts at 152.
    screen.moveTo (card, { 70, 150 });
    EXPECT_EQ (on.getValue(), 1.0f);
    EXPECT_TRUE (lookOf (screen).outlined);
    EXPECT_EQ (lookOf (screen).toggleFill, toggleOn);

    screen.click (toggleOf (card));
    screen.moveTo (card, { 70, 150 });
    EXPECT_EQ (on.getValue(), 0.0f);
    EXPECT_FALSE (lookOf (screen).outlined);
    EXPECT_EQ (lookOf (screen).toggleFill, toggleOff);
}

TEST_F (VoiceCardTest, TheHostSwitchingAVoiceSwitchesItsCard)
{
    VoiceCard card (processor.parameters, VoiceTable[4]);
    OnScreen screen (card, 145, 204);
    ASSERT_FALSE (lookOf (screen).outlined);

    setFromHostThread (parameter ("oct_up_on"), 1.0f);
    EXPECT_TRUE (toggleOf (card).getToggleState());
    EXPECT_TRUE (lookOf (screen).outlined);
    EXPECT_EQ (lookOf (screen).toggleFill, toggleOn);

    setFromHostThread (parameter ("oct_up_on"), 0.0f);
    EXPECT_FALSE (lookOf (screen).outlined);
}

TEST_F (VoiceCardTest, AVoiceWithoutParametersStillSwitchesItsOwnCard)
{
    // No parameter carries this id, so the toggle has nothing to attach to and the card must keep
    // the state itself.
    const VoiceInfo unknown { "no_such_voice", "Nenhuma", 0, 0.0f, true, 0 };
    VoiceCard card (processor.parameters, unknown);
    OnScreen screen (card, 145, 204);
    EXPECT_FALSE (lookOf (screen).outlined);

    screen.click (toggleOf (card));
    screen.moveTo (card, { 70, 150 });
    EXPECT_TRUE (lookOf (screen).outlined);

    auto& voiceType = childOf<SegmentedChoice> (card, 3);
    for (int i = 0; i < voiceType.getNumChildComponents(); ++i)
        EXPECT_FALSE (childOf<juce::TextButton> (voiceType, i).getToggleState()) << "no voice type marked";
}

TEST_F (VoiceCardTest, ChildrenAreLaidOutInTheCard)
{
    VoiceCard card (processor.parameters, VoiceTable[2]);
    card.setSize (145, 204);

    // The margin is 10 px, which leaves 145 - 20 = 125 for full-width children. The 92 px square
    // is centred at (145 - 92) / 2 = 26, rounded down, and the last child ends at 168 + 26 = 194,
    // again 10 px from the edge.
    const juce::Rectangle<int> expected[] { { 10, 10, 125, 32 }, { 26, 53, 92, 92 }, { 10, 152, 125, 16 }, { 10, 168, 125, 26 } };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (card.getChildComponent (i)->getBounds(), expected[i]) << i;

    // Each size is below 20 in at least one direction, less than the two margins together, so no
    // room is left for a child.
    for (const auto size : { juce::Point<int> (15, 15), juce::Point<int> (19, 204), juce::Point<int> (145, 19) })
    {
        card.setSize (size.x, size.y);
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE (card.getChildComponent (i)->getBounds().isEmpty()) << size.toString() << " child " << i;
    }
}

TEST_F (VoiceCardTest, TheToggleCarriesTheVoicesNameInUtf8)
{
    VoiceCard card (processor.parameters, VoiceTable[0]);
    const auto text = toggleOf (card).getButtonText();
    // Nine characters from ten bytes: the ordinal sign takes two bytes in UTF-8. Read byte by
    // byte, the text would have ten characters and a different one at index 1.
    EXPECT_EQ (text.length(), 9);
    EXPECT_EQ (text[1], (juce::juce_wchar) 0x00aa);
    EXPECT_EQ (text, juce::String (juce::CharPointer_UTF8 ("8\xc2\xaa Abaixo")));
}
} // namespace
