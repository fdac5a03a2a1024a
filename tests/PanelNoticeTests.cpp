#include <gtest/gtest.h>

#include "tests/support/MessagePump.h"
#include "tests/support/PanelDriving.h"
#include "update/AvisoVersao.h"

namespace
{
// The notice, when it lies above every other child but the tooltip window, which the
// framework keeps on top of its siblings.
AvisoVersao* noticeOf (juce::Component& panel)
{
    AvisoVersao* notice = nullptr;
    for (auto* child : panel.getChildren())
    {
        if (auto* found = dynamic_cast<AvisoVersao*> (child))
            notice = found;
        else if (dynamic_cast<juce::TooltipWindow*> (child) == nullptr)
            notice = nullptr;
    }
    return notice;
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
    EXPECT_EQ (notice->getBounds(), juce::Rectangle<int> (28, 542, 230, 22));
    EXPECT_FALSE (notice->isVisible());

    checker.latestVersion = "1.2.0";
    checker.sendChangeMessage();
    deliverPendingMessages();
    EXPECT_TRUE (notice->isVisible());

    HarmoraPanel after (*processor);
    ASSERT_NE (noticeOf (after), nullptr);
    EXPECT_TRUE (noticeOf (after)->isVisible()) << "a panel opened once the version is known shows it at once";
}
