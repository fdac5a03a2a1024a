/*
 * Builds HarmoraEditor around a prepared processor and checks its geometry and drawing: the
 * opening size, the panel's scale and place, the limits on resizing, the look and feel of the
 * controls and a few painted pixels. The fixture supplies a temporary home and the processor, and
 * panelOf finds the panel among the editor's children. The panel is expected to keep its design
 * size of 840 by 570 while a transform alone fits it to the window, so the scaling tests look at
 * both its bounds and its transform.
 */
#include <gtest/gtest.h>

#include "editor/HarmoraEditor.h"
#include "editor/HarmoraLookAndFeel.h"
#include "editor/Palette.h"
#include "tests/support/PanelDriving.h"

namespace
{
class EditorWindowTest : public testing::Test
{
protected:
    // Looks at direct children only. Without a panel there is no reference to return, so it
    // records a failure and throws to leave the test.
    static HarmoraPanel& panelOf (juce::Component& editor)
    {
        for (auto* child : editor.getChildren())
            if (auto* panel = dynamic_cast<HarmoraPanel*> (child))
                return *panel;

        ADD_FAILURE() << "the editor holds no panel";
        throw std::logic_error ("no panel");
    }

    // Declared before the processor, so that it exists when the processor is built and outlives
    // it.
    TemporaryHome home;
    std::unique_ptr<HarmoraProcessor> processor = makePreparedProcessor (juce::AudioProcessor::wrapperType_VST3);
};

// The total area is 48 taller than the usable one, so a size worked out from the wrong area shows:
// 600 usable gives 510, but 648 would give 550.
juce::Displays::Display displayWithUsableHeight (int height)
{
    juce::Displays::Display display;
    display.isMain = true;
    display.totalArea = { 0, 0, 1920, height + 48 };
    display.userArea = { 0, 0, 1920, height };
    return display;
}
}

TEST_F (EditorWindowTest, OpensAtEightyFivePercentOfTheUsableHeightWithinTheDesignLimits)
{
    // The height is 85% of the usable height, held between 342 and 570, and fractions are dropped:
    // 600 gives 510 and a width of 751.58, so 751. The pairs sit on both sides of each limit: 671
    // gives 570.35 and is capped, 670 gives 569.5; 403 gives 342.55, while 402 gives 341.7 and is
    // raised.
    const struct { int usableHeight, width, height; } cases[] = {
        { 1032, 840, 570 }, { 671, 840, 570 }, { 670, 839, 569 }, { 600, 751, 510 },
        { 560, 701, 476 },  { 403, 504, 342 }, { 402, 504, 342 },
    };

    for (const auto& c : cases)
    {
        const auto display = displayWithUsableHeight (c.usableHeight);
        HarmoraEditor editor (*processor, &display);
        EXPECT_EQ (editor.getWidth(), c.width) << c.usableHeight;
        EXPECT_EQ (editor.getHeight(), c.height) << c.usableHeight;
    }

    HarmoraEditor withoutDisplay (*processor, nullptr);
    EXPECT_EQ (withoutDisplay.getWidth(), 840);
    EXPECT_EQ (withoutDisplay.getHeight(), 570);
}

TEST_F (EditorWindowTest, ScalesThePanelByTheWindowWidthWhileItStaysAtTheDesignSize)
{
    HarmoraEditor editor (*processor, nullptr);
    auto& panel = panelOf (editor);

    // The scale is the width over 840. At 1000 the matching height is 678.57, given here as 679.
    const struct { int width, height; float scale; } cases[] = {
        { 1680, 1140, 2.0f }, { 504, 342, 0.6f }, { 1000, 679, 1000.0f / 840.0f },
    };

    for (const auto& c : cases)
    {
        editor.setSize (c.width, c.height);
        EXPECT_EQ (panel.getTransform(), juce::AffineTransform::scale (c.scale)) << c.width;
        EXPECT_FLOAT_EQ (panel.getTransform().mat00, c.scale) << c.width;
        // getBounds leaves the transform out, so it must read the design size at any window size.
        EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 840, 570)) << c.width;
    }
    // The panel still has the last case's transform, so this checks 1000 / 840 against a
    // written-out number.
    EXPECT_FLOAT_EQ (panel.getTransform().mat00, 1.1904762f);
}

TEST_F (EditorWindowTest, AWindowOffTheRatioShowsTheWholePanelCentredOnItsBackground)
{
    HarmoraEditor editor (*processor, nullptr);
    auto& panel = panelOf (editor);

    // Sizes that hosts which ignore the ratio and the limits were seen to give, wider and
    // taller than the design.
    const struct { int width, height; juce::Rectangle<float> panelArea; juce::Point<int> margin; } cases[] = {
        { 1000, 604, { 55.0f, 0.0f, 840.0f * 604.0f / 570.0f, 604.0f }, { 20, 300 } },
        { 1700, 1000, { 113.0f, 0.0f, 840.0f * 1000.0f / 570.0f, 1000.0f }, { 50, 900 } },
        { 1440, 808, { 125.0f, 0.0f, 840.0f * 808.0f / 570.0f, 808.0f }, { 1400, 20 } },
        { 900, 1000, { 0.0f, 195.0f, 900.0f, 570.0f * 900.0f / 840.0f }, { 450, 100 } },
        { 600, 900, { 0.0f, 246.0f, 600.0f, 570.0f * 600.0f / 840.0f }, { 300, 880 } },
    };

    // The smaller of the two scales applies and the spare room is split evenly. At 1000 by 604 the
    // height gives 604 / 570 = 1.0596, the panel is 890.1 wide, and the 109.9 left over puts about
    // 55 on each side.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        editor.setSize (c.width, c.height);

        const auto transform = panel.getTransform();
        EXPECT_FLOAT_EQ (transform.mat00, transform.mat11) << "the same scale on both axes";
        EXPECT_EQ (transform.mat01, 0.0f);
        EXPECT_EQ (transform.mat10, 0.0f);
        EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 840, 570));

        // getLocalPoint applies the panel's transform, which turns the design's corners into
        // window coordinates.
        const auto topLeft = editor.getLocalPoint (&panel, juce::Point<float> (0.0f, 0.0f));
        const auto bottomRight = editor.getLocalPoint (&panel, juce::Point<float> (840.0f, 570.0f));
        EXPECT_NEAR (topLeft.x, c.panelArea.getX(), 0.5f);
        EXPECT_NEAR (topLeft.y, c.panelArea.getY(), 0.5f);
        EXPECT_NEAR (bottomRight.x, c.panelArea.getRight(), 0.5f);
        EXPECT_NEAR (bottomRight.y, c.panelArea.getBottom(), 0.5f);
        // No tolerance here: a corner even slightly past the window's edge would cut the panel
        // off.
        EXPECT_TRUE (editor.getLocalBounds().toFloat().contains (juce::Rectangle<float> (topLeft, bottomRight)));

        // The sampled point lies beside the panel, such as x = 20 where the panel starts at 55, so
        // its colour comes from the editor's own background.
        EXPECT_EQ (editor.createComponentSnapshot (editor.getLocalBounds()).getPixelAt (c.margin.x, c.margin.y), amberColour)
            << "the margin at " << c.margin.toString();
    }
}

TEST_F (EditorWindowTest, HostAndCornerResizingStayWithinTheLimitsAtTheDesignRatio)
{
    HarmoraEditor editor (*processor, nullptr);
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_TRUE (editor.isResizable());
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 840.0 / 570.0);

    // The first two requests hit the limits of 2 and 0.6 times the design. The third is within
    // them but off the ratio, and its width decides: 1260 * 570 / 840 = 855.
    const struct { juce::Rectangle<int> asked, given; } cases[] = {
        { { 0, 0, 4000, 3000 }, { 0, 0, 1680, 1140 } },
        { { 0, 0, 100, 100 }, { 0, 0, 504, 342 } },
        { { 0, 0, 1260, 600 }, { 0, 0, 1260, 855 } },
    };

    for (const auto& c : cases)
    {
        // The corner drags the right and bottom edges.
        constrainer->setBoundsForComponent (&editor, c.asked, false, false, true, true);
        EXPECT_EQ (editor.getBounds(), c.given) << c.asked.toString();
    }
}

TEST_F (EditorWindowTest, EveryControlDrawsThroughTheEditorsLookAndFeel)
{
    HarmoraEditor editor (*processor, nullptr);
    auto& panel = panelOf (editor);

    int controls = 0;
    // A std::function, because a lambda held by auto could not call itself by name.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& component)
    {
        EXPECT_NE (dynamic_cast<HarmoraLookAndFeel*> (&component.getLookAndFeel()), nullptr)
            << typeid (component).name();
        ++controls;
        for (auto* child : component.getChildren())
            visit (*child);
    };
    visit (panel);
    // Keeps the test from passing on a nearly empty tree; the count includes the panel itself.
    EXPECT_GT (controls, 30);
}

TEST_F (EditorWindowTest, AReopenedWindowHasTheInitialSizeAgain)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    ASSERT_NE (dynamic_cast<HarmoraEditor*> (editor.get()), nullptr);
    const auto initialSize = editor->getBounds();
    // The opening size depends on the display of the machine running the test, so it is compared
    // with an editor built for that display and not with fixed numbers.
    HarmoraEditor fromDesktop (*processor, juce::Desktop::getInstance().getDisplays().getPrimaryDisplay());
    EXPECT_EQ (initialSize, fromDesktop.getBounds());

    editor->setBoundsConstrained ({ 0, 0, 1500, 1000 });
    ASSERT_NE (editor->getBounds(), initialSize);
    // Destroyed first, because passing a new editor straight to reset would create it while the
    // old one still exists.
    editor.reset();

    editor.reset (processor->createEditor());
    EXPECT_EQ (editor->getBounds(), initialSize);
}

TEST_F (EditorWindowTest, PaintsTheAmberPanelWithTheInkNoteBoxAndTheWhiteGenerateButton)
{
    // Without a display the editor opens at 840 by 570, a scale of 1, so the pixel positions below
    // are design coordinates.
    HarmoraEditor editor (*processor, nullptr);
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds());

    EXPECT_EQ (image.getPixelAt (5, 300), amberColour);
    EXPECT_EQ (image.getPixelAt (740, 34), inkColour);
    EXPECT_EQ (image.getPixelAt (664, 194), whiteColour);
}
