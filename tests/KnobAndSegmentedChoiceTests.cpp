/*
 * Drives a segmented selector and a knob with simulated clicks and drags, and with parameter
 * changes from the host side, then checks what reached the parameter and what the control shows.
 * Both groups of tests run on one fixture, which gives every test its own processor. Small helpers
 * reach a control's children by index, so the tests depend on the order in which the controls add
 * them. Where the on-screen result matters, a snapshot is taken and single pixels are compared.
 */
#include <gtest/gtest.h>

#include "editor/Knob.h"
#include "editor/Palette.h"
#include "editor/SegmentedChoice.h"
#include "processor/HarmoraProcessor.h"
#include "processor/Parameters.h"
#include "tests/support/OnScreen.h"
#include "tests/support/WrittenFiles.h"

namespace
{
// A label's index is also the plain value of the parameter: the third one, "Fem", stands for 2.
const juce::StringArray voiceTypes { "Nat", "Masc", "Fem" };

// Members are built in declaration order and destroyed in reverse, so the temporary home is in
// place before the processor exists and outlives it.
struct EditorControls : testing::Test
{
    TemporaryHome home;
    HarmoraProcessor processor;

    // The id must name an existing parameter, since the looked-up pointer is dereferenced at once.
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameters.getParameter (id); }
    // getValue is normalised to 0..1, so it is converted back: for a choice of three, 1.0 becomes
    // 2.
    float plainValue (const char* id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }
};

// Reads the toggle states in child order, so the result also shows when two segments are marked at
// once or none is.
std::vector<bool> marks (SegmentedChoice& choice)
{
    std::vector<bool> marked;
    for (int i = 0; i < choice.getNumChildComponents(); ++i)
        marked.push_back (childOf<juce::TextButton> (choice, i).getToggleState());
    return marked;
}

using SegmentedChoiceTest = EditorControls;

TEST_F (SegmentedChoiceTest, AClickSetsTheParameterAsOneGestureAndAClickOnTheMarkedSegmentSendsNothing)
{
    SegmentedChoice choice (&parameter ("third_down_gender"), voiceTypes);
    OnScreen screen (choice, 125, 26);
    ASSERT_EQ (marks (choice), (std::vector<bool> { true, false, false }));

    // Counting starts once the control is built, so the counts below belong to the clicks.
    ParameterTraffic traffic (parameter ("third_down_gender"));
    auto& fem = childOf<juce::TextButton> (choice, 2);
    screen.click (fem);

    EXPECT_EQ (plainValue ("third_down_gender"), 2.0f);
    EXPECT_EQ (traffic.gestureBegins, 1);
    EXPECT_EQ (traffic.gestureEnds, 1);
    EXPECT_EQ (traffic.valueChanges, 1);
    EXPECT_EQ (marks (choice), (std::vector<bool> { false, false, true }));

    // The marked segment is white with ink text, the others near-black.
    const auto image = screen.snapshot();
    // Samples 3 pixels inside the segment's left edge, halfway down the 26-pixel height. At this
    // size the third segment starts at x 84, so the pixel is (87, 13).
    EXPECT_EQ (image.getPixelAt (fem.getX() + 3, 13).getARGB(), whiteColour.getARGB());
    EXPECT_EQ (image.getPixelAt (childOf<juce::TextButton> (choice, 0).getX() + 3, 13).getARGB(), 0xff2a2a2au);

    // The counts are running totals: staying at 1 means the second click opened no gesture, not
    // even an empty one.
    screen.click (fem);
    EXPECT_EQ (traffic.gestureBegins, 1);
    EXPECT_EQ (traffic.gestureEnds, 1);
    EXPECT_EQ (traffic.valueChanges, 1);
    EXPECT_EQ (marks (choice), (std::vector<bool> { false, false, true }));
}

TEST_F (SegmentedChoiceTest, AChangeFromTheHostMarksItsSegmentAlone)
{
    SegmentedChoice choice (&parameter ("oct_up_gender"), voiceTypes);
    EXPECT_EQ (marks (choice), (std::vector<bool> { false, false, true })) << "the default, Feminina";

    // This helper is given the plain value, so 1.0 is the middle segment and not the top of the
    // range.
    setFromHostThread (parameter ("oct_up_gender"), 1.0f);
    EXPECT_EQ (marks (choice), (std::vector<bool> { false, true, false }));

    auto& p = parameter ("oct_up_gender");
    // setValueNotifyingHost expects a normalised value, hence the conversion; here the change
    // comes from the test's own thread.
    p.setValueNotifyingHost (p.convertTo0to1 (0.0f));
    EXPECT_EQ (marks (choice), (std::vector<bool> { true, false, false }));
}

TEST_F (SegmentedChoiceTest, SegmentsShareTheWidthLessTwoPixelsEachSide)
{
    SegmentedChoice choice (&parameter ("oct_down_gender"), voiceTypes);
    choice.setSize (125, 26);

    // 125 / 3 gives 41 whole pixels per segment, less 2 on both sides makes 37. The left edges are
    // 0 + 2, 41 + 2 and 82 + 2; the 2 pixels lost in the division stay free at the right.
    const juce::Rectangle<int> expected[] { { 2, 0, 37, 26 }, { 43, 0, 37, 26 }, { 84, 0, 37, 26 } };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (choice.getChildComponent (i)->getBounds(), expected[i]) << i;

    // One pixel per segment is less than the 4 taken by the margins, so the width must stop at 0
    // and not go negative.
    choice.setSize (3, 10);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (choice.getChildComponent (i)->getWidth(), 0) << i;

    // With no labels there is no segment to share the width, and resizing must cope with a count
    // of zero.
    SegmentedChoice empty (&parameter ("oct_down_gender"), {});
    empty.setSize (125, 26);
    EXPECT_EQ (empty.getNumChildComponents(), 0);
}

TEST_F (SegmentedChoiceTest, WithoutAParameterNoSegmentIsMarkedAndClicksChangeNothing)
{
    SegmentedChoice choice (nullptr, voiceTypes);
    OnScreen screen (choice, 125, 26);
    EXPECT_EQ (marks (choice), (std::vector<bool> { false, false, false }));

    // The mark follows the parameter and not the button's own toggle, so without a parameter a
    // click leaves nothing marked.
    screen.click (childOf<juce::TextButton> (choice, 1));
    EXPECT_EQ (marks (choice), (std::vector<bool> { false, false, false }));
}

using KnobTest = EditorControls;

// The knob must add its slider first and its label second for these two lookups to work.
juce::Slider& sliderOf (Knob& knob) { return childOf<juce::Slider> (knob, 0); }
juce::Label& labelOf (Knob& knob) { return childOf<juce::Label> (knob, 1); }

TEST_F (KnobTest, TheLabelTakesTheBottomEighteenAndTheSliderTheRest)
{
    // A height of 66 leaves 66 - 18 = 48 for the slider. At 12 the label gets what there is and
    // the slider shrinks to nothing.
    const struct { bool dark; int width, height; juce::Rectangle<int> slider, label; } cases[] {
        { false, 90, 66, { 0, 0, 90, 48 }, { 0, 48, 90, 18 } },
        { true,  92, 92, { 0, 0, 92, 74 }, { 0, 74, 92, 18 } },
        { true,  92, 12, { 0, 0, 92, 0 },  { 0, 0, 92, 12 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        Knob knob (processor.parameters, "mix", "MIX", c.dark);
        knob.setSize (c.width, c.height);
        EXPECT_EQ (sliderOf (knob).getBounds(), c.slider);
        EXPECT_EQ (labelOf (knob).getBounds(), c.label);
    }
}

TEST_F (KnobTest, TheCaptionGivesWayToTheValueFromPressToRelease)
{
    Knob knob (processor.parameters, "third_up_vol", "VOLUME", true);
    OnScreen screen (knob, 92, 92);
    auto& slider = sliderOf (knob);
    auto& label = labelOf (knob);
    ASSERT_EQ (label.getText(), "VOLUME");

    ParameterTraffic traffic (parameter ("third_up_vol"));
    // The press lands in the middle of the 92 x 74 slider; the value text must appear before any
    // movement.
    screen.press (slider, { 46, 37 });
    EXPECT_EQ (label.getText(), "70%");

    // y grows downwards, so going from 37 to 12 is an upward drag.
    screen.dragTo (slider, { 46, 12 });
    const float dragged = plainValue ("third_up_vol");
    EXPECT_GT (dragged, 0.75f) << "dragging up turns the knob up";
    EXPECT_EQ (label.getText(), percentText (dragged, 0));

    screen.dragTo (slider, { 46, 60 });
    EXPECT_LT (plainValue ("third_up_vol"), dragged);
    EXPECT_EQ (label.getText(), percentText (plainValue ("third_up_vol"), 0));

    screen.release (slider, { 46, 60 });
    EXPECT_EQ (label.getText(), "VOLUME");
    // Press, two drags and release make one gesture, which a host can record as a single edit.
    EXPECT_EQ (traffic.gestureBegins, 1);
    EXPECT_EQ (traffic.gestureEnds, 1);
}

TEST_F (KnobTest, AutomationMovesTheArcAndLeavesTheCaption)
{
    Knob knob (processor.parameters, "humanize", "HUMANIZAR", false);
    OnScreen screen (knob, 90, 66);
    auto& slider = sliderOf (knob);
    // Taken before the change, to prove that the pixel compared below was not already in ink.
    const auto before = screen.snapshot();

    setFromHostThread (parameter ("humanize"), 0.9f);
    EXPECT_FLOAT_EQ ((float) slider.getValue(), 0.9f);
    EXPECT_EQ (labelOf (knob).getText(), "HUMANIZAR");

    // The value arc, in ink, now reaches the right of the ring, where only the faint
    // track was: at three o'clock, radius 19 around (45, 24).
    EXPECT_NE (before.getPixelAt (64, 24).getARGB(), inkColour.getARGB());
    EXPECT_EQ (screen.snapshot().getPixelAt (64, 24).getARGB(), inkColour.getARGB());
}

TEST_F (KnobTest, AKnobWithoutItsParameterStillTurnsAndShowsItsCaption)
{
    Knob knob (processor.parameters, "no_such_parameter", "MIX", false);
    OnScreen screen (knob, 90, 66);
    auto& slider = sliderOf (knob);
    auto& label = labelOf (knob);
    EXPECT_EQ (label.getText(), "MIX");

    screen.press (slider, { 45, 24 });
    // With no parameter to format the value, the text comes from the slider's own conversion.
    EXPECT_EQ (label.getText(), slider.getTextFromValue (slider.getValue()));
    screen.dragTo (slider, { 45, 4 });
    screen.release (slider, { 45, 4 });
    EXPECT_GT (slider.getValue(), 0.0);
    EXPECT_EQ (label.getText(), "MIX");
}
} // namespace
