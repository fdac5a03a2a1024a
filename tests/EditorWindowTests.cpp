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
    static HarmoraPanel& panelOf (juce::Component& editor)
    {
        for (auto* child : editor.getChildren())
            if (auto* panel = dynamic_cast<HarmoraPanel*> (child))
                return *panel;

        ADD_FAILURE() << "the editor holds no panel";
        throw std::logic_error ("no panel");
    }

    TemporaryHome home;
    std::unique_ptr<HarmoraProcessor> processor = makePreparedProcessor (juce::AudioProcessor::wrapperType_VST3);
};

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

    const struct { int width, height; float scale; } cases[] = {
        { 1680, 1140, 2.0f }, { 504, 342, 0.6f }, { 1000, 679, 1000.0f / 840.0f },
    };

    for (const auto& c : cases)
    {
        editor.setSize (c.width, c.height);
        EXPECT_EQ (panel.getTransform(), juce::AffineTransform::scale (c.scale)) << c.width;
        EXPECT_FLOAT_EQ (panel.getTransform().mat00, c.scale) << c.width;
        EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 840, 570)) << c.width;
    }
    EXPECT_FLOAT_EQ (panel.getTransform().mat00, 1.1904762f);
}

TEST_F (EditorWindowTest, HostAndCornerResizingStayWithinTheLimitsAtTheDesignRatio)
{
    HarmoraEditor editor (*processor, nullptr);
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_TRUE (editor.isResizable());
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 840.0 / 570.0);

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
    std::function<void (juce::Component&)> visit = [&] (juce::Component& component)
    {
        EXPECT_NE (dynamic_cast<HarmoraLookAndFeel*> (&component.getLookAndFeel()), nullptr)
            << typeid (component).name();
        ++controls;
        for (auto* child : component.getChildren())
            visit (*child);
    };
    visit (panel);
    EXPECT_GT (controls, 30);
}

TEST_F (EditorWindowTest, AReopenedWindowHasTheInitialSizeAgain)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    ASSERT_NE (dynamic_cast<HarmoraEditor*> (editor.get()), nullptr);
    const auto initialSize = editor->getBounds();
    HarmoraEditor fromDesktop (*processor, juce::Desktop::getInstance().getDisplays().getPrimaryDisplay());
    EXPECT_EQ (initialSize, fromDesktop.getBounds());

    editor->setBoundsConstrained ({ 0, 0, 1500, 1000 });
    ASSERT_NE (editor->getBounds(), initialSize);
    editor.reset();

    editor.reset (processor->createEditor());
    EXPECT_EQ (editor->getBounds(), initialSize);
}

TEST_F (EditorWindowTest, PaintsTheAmberPanelWithTheInkNoteBoxAndTheWhiteGenerateButton)
{
    HarmoraEditor editor (*processor, nullptr);
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds());

    EXPECT_EQ (image.getPixelAt (5, 300), amberColour);
    EXPECT_EQ (image.getPixelAt (740, 34), inkColour);
    EXPECT_EQ (image.getPixelAt (664, 194), whiteColour);
}
