/*
 * Opens the complete standalone program and checks its window from outside: the opening size, the
 * scaling of the panel, the Options menu, and a device list that stays empty. StandaloneProgram
 * gives access to the window, the holder and the processor, and the find helpers reach child
 * components by type or caption. The menu appears only through messages, so that test pumps the
 * queue before it looks.
 */
#include <gtest/gtest.h>

#include "editor/HarmoraEditor.h"
#include "tests/support/MessagePump.h"
#include "tests/support/StandaloneProgram.h"
#include "tests/support/WrittenFiles.h"
#include "tests/support/XDisplay.h"

namespace
{
// Looks at direct children only and returns the first match, or null if there is none.
template <typename Child>
Child* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* found = dynamic_cast<Child*> (child))
            return found;
    return nullptr;
}

juce::TextButton* findButton (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}
}

TEST (StandaloneWindow, ShowsThePanelScaledAndKeepsItsOptionsMenu)
{
    TemporaryHome home;
    tolerateXErrors();
    StandaloneProgram program;

    auto* editor = dynamic_cast<HarmoraEditor*> (program.processor().getActiveEditor());
    ASSERT_NE (editor, nullptr);
    // A second editor, built for the primary display, supplies the size that the program's editor
    // should have opened with.
    const HarmoraEditor opened (program.processor(), juce::Desktop::getInstance().getDisplays().getPrimaryDisplay());
    EXPECT_EQ (editor->getLocalBounds(), opened.getLocalBounds());
    EXPECT_TRUE (program.filterWindow().isResizable());

    // The window follows the editor, which scales its panel to the new width.
    editor->setBoundsConstrained ({ 0, 0, 1260, 855 });
    EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (0, 0, 1260, 855));
    EXPECT_GE (program.filterWindow().getWidth(), 1260);
    auto* panel = findChild<HarmoraPanel> (*editor);
    ASSERT_NE (panel, nullptr);
    // 1260 by 855 is 1.5 times 840 by 570, hence the scale.
    EXPECT_EQ (panel->getTransform(), juce::AffineTransform::scale (1.5f));

    auto* options = findButton (program.filterWindow(), "Options");
    ASSERT_NE (options, nullptr);
    // triggerClick only posts the click, so the menu opens once messages are pumped.
    options->triggerClick();
    EXPECT_TRUE (pumpMessagesUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }));
    // Returns true only if a menu was open, and closes it so that nothing modal remains when the
    // program shuts down.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
}

// The test programs keep the framework's device scan off the machine's own devices: the
// program finds no device to open, neither the default one nor another program's JACK
// server.
TEST (StandaloneWindow, FindsNoAudioDeviceOfTheMachine)
{
    TemporaryHome home;
    tolerateXErrors();
    StandaloneProgram program;

    const auto& types = program.holder().deviceManager.getAvailableDeviceTypes();
    // Without any type the loop below would pass without checking anything.
    EXPECT_FALSE (types.isEmpty());
    for (auto* type : types)
    {
        SCOPED_TRACE (type->getTypeName());
        // False asks for outputs, true for inputs. Joining the names makes a failure print the
        // devices found.
        EXPECT_EQ (type->getDeviceNames (false).joinIntoString (", "), "");
        EXPECT_EQ (type->getDeviceNames (true).joinIntoString (", "), "");
    }
}
