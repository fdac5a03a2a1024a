#include <gtest/gtest.h>

#include "editor/Palette.h"
#include "tests/support/MessagePump.h"
#include "tests/support/PanelDriving.h"
#include "update/AvisoVersao.h"
#include "update/InstallSystem.h"

namespace
{
// The notice, when it lies above every other child but the tooltip window, which the
// framework keeps on top of its siblings.
AvisoVersao* noticeOf (juce::Component& panel)
{
    AvisoVersao* notice = nullptr;
    // JUCE lists children from back to front, so a later sibling that is no tooltip window clears
    // the find. A notice followed by the tooltip window is returned; a notice followed by a button
    // gives null.
    for (auto* child : panel.getChildren())
    {
        if (auto* found = dynamic_cast<AvisoVersao*> (child))
            notice = found;
        else if (dynamic_cast<juce::TooltipWindow*> (child) == nullptr)
            notice = nullptr;
    }
    return notice;
}

// A portable copy whose browser opens or cannot be started, as the test decides.
struct Browser : harmora::InstallSystem
{
    explicit Browser (bool startsToUse) : starts (startsToUse) {}
    juce::File moduleFolder() const override { return {}; }
    bool uninstallKeyExists (harmora::RegistryView) const override { return false; }
    bool openInBrowser (const juce::String&) const override { return starts; }

    bool starts;
};

// A left click released where it was pressed, delivered to the notice alone.
void clickOn (AvisoVersao& notice)
{
    const juce::Point<float> at (60.0f, 11.0f);
    const auto now = juce::Time::getCurrentTime();
    // Press and release share one position and one time, with a click count of 1 and the drag flag
    // false, so the event reads as a plain click.
    notice.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                                      juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f,
                                      0.0f, &notice, &notice, now, at, now, 1, false));
}
}

TEST (PanelNotice, SitsOnTopAtTheBottomLeftAndShowsWhatTheCheckerKnows)
{
    TemporaryHome home;
    auto processor = makePreparedProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& checker = *processor->updateChecker;

    HarmoraPanel before (*processor);
    before.setSize (840, 570);
    auto* notice = noticeOf (before);
    ASSERT_NE (notice, nullptr) << "the notice is the topmost child";
    // 542 + 22 = 564, which leaves 6 pixels below the notice in a panel 570 high.
    EXPECT_EQ (notice->getBounds(), juce::Rectangle<int> (28, 542, 230, 22));
    EXPECT_FALSE (notice->isVisible());

    checker.latestVersion = "1.2.0";
    // Change messages are delivered asynchronously, so the notice can react only once the queue
    // has been pumped.
    checker.sendChangeMessage();
    deliverPendingMessages();
    EXPECT_TRUE (notice->isVisible());

    HarmoraPanel after (*processor);
    ASSERT_NE (noticeOf (after), nullptr);
    EXPECT_TRUE (noticeOf (after)->isVisible()) << "a panel opened once the version is known shows it at once";
}

TEST (PanelNotice, ABrowserThatCannotBeStartedIsReportedInTheStatusLine)
{
    TemporaryHome home;
    auto processor = makePreparedProcessor (juce::AudioProcessor::wrapperType_VST3);
    processor->updateChecker->latestVersion = "1.2.0";
    const auto waiting = juce::String::fromUTF8 (u8"Carregue ou grave um áudio para gerar o harmora");

    const struct { bool starts; juce::String status; juce::Colour colour; } cases[] {
        { true, waiting, inkColour },
        { false, juce::String::fromUTF8 (u8"Não foi possível abrir o navegador."), errorColour },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.starts ? "starts" : "cannot start");
        // Destruction runs in reverse: the panel goes first, then the override, then the browser
        // it refers to. A new panel for each case also keeps one case's status text out of the
        // next.
        const Browser browser (c.starts);
        const harmora::ScopedInstallSystem inPlace (browser);
        HarmoraPanel panel (*processor);
        panel.setSize (840, 570);
        const PanelControls controls (panel);

        auto* notice = noticeOf (panel);
        ASSERT_NE (notice, nullptr);
        ASSERT_TRUE (notice->isVisible());
        clickOn (*notice);
        EXPECT_EQ (controls.statusText(), c.status);
        EXPECT_EQ (controls.statusColour(), c.colour);
    }
}
