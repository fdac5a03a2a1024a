/*
 * Checks the small notice that offers a newer version: when it is visible, how it is drawn, and
 * what a mouse release on it does. The first test feeds the checker real HTTP answers from a local
 * server, while the fixture's tests set the known version directly and skip the network. In both,
 * change messages travel over the message queue, so each step pumps that queue before it looks at
 * the notice.
 */
#include <gtest/gtest.h>

#include "tests/support/LocalHttpServer.h"
#include "tests/support/MessagePump.h"
#include "tests/support/OnScreen.h"
#include "tests/support/WrittenFiles.h"
#include "update/AvisoVersao.h"
#include "update/InstallSystem.h"

#include <algorithm>

namespace
{
struct RecordingBrowser : harmora::InstallSystem
{
    juce::File moduleFolder() const override { return {}; }
    bool uninstallKeyExists (harmora::RegistryView) const override { return false; }
    // The interface makes this method const, so the list of opened addresses has to be mutable.
    bool openInBrowser (const juce::String& address) const override
    {
        opened.add (address);
        return true;
    }

    mutable juce::StringArray opened;
};

class VersionNoticeTest : public testing::Test
{
protected:
    // The checker knows a newer version, as after an accepted offer.
    void knowVersion()
    {
        checker.latestVersion = "1.2.0";
        // The change message is posted, not delivered on the spot, so the queue is pumped before
        // the helper returns.
        checker.sendChangeMessage();
        deliverPendingMessages();
    }

    // Declared before the checker, so that the temporary home exists when the checker is built and
    // outlives it.
    TemporaryHome home;
    harmora::Atualizacao checker;
};

// The highest alpha among the pixels right of the dot, where the text is.
int textAlpha (const juce::Image& image)
{
    // The scan starts at x 10 because the dot is fully opaque: counting it in would give 0xff
    // whatever the text's alpha.
    int highest = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 10; x < image.getWidth(); ++x)
            highest = std::max (highest, (int) image.getPixelAt (x, y).getAlpha());
    return highest;
}
}

TEST (VersionNotice, ShowsWhileTheCheckerKnowsANewerVersion)
{
    using Server = LocalHttpServer;
    // The ignored answers between the others tell the test that the one before was posted.
    Server server ({ Server::json (R"({"ok":true,"atualizar":true,"ultima":{"versao":"1.2.0","url":"https://example.invalid/b"}})"),
                     Server::json (R"({"ok":false})"), Server::json (R"({"ok":true,"atualizar":false})"), Server::silence() });
    TemporaryHome home;
    pointUpdateServiceAt (home.folder.getFullPathName().toStdString(), server.url().toStdString());
    harmora::Atualizacao checker;

    AvisoVersao notice (checker);
    EXPECT_FALSE (notice.isVisible());

    checker.checkForUpdate();
    ASSERT_TRUE (server.waitForRequests (2));
    deliverPendingMessages();
    EXPECT_TRUE (notice.isVisible());
    EXPECT_EQ (notice.text(), juce::String::fromUTF8 (u8"Versão nova 1.2.0: baixar"));
    EXPECT_TRUE (AvisoVersao (checker).isVisible()) << "a notice made after the offer shows at once";

    checker.checkForUpdate();
    checker.checkForUpdate();
    ASSERT_TRUE (server.waitForRequests (4));
    deliverPendingMessages();
    EXPECT_FALSE (notice.isVisible());
}

TEST_F (VersionNoticeTest, DrawsTheTextDimmedAtRestAndFullUnderThePointer)
{
    knowVersion();
    AvisoVersao notice (checker);
    OnScreen screen (notice, 230, 22);
    // (400, 300) lies far outside the 230 by 22 notice, so the pointer is not over it.
    screen.moveTo (notice, { 400, 300 });
    deliverPendingMessages();

    const auto atRest = screen.snapshot();
    EXPECT_EQ (textAlpha (atRest), 0xbf);
    EXPECT_EQ (atRest.getPixelAt (3, 11).getARGB(), 0xffb00020u) << "the dot";

    screen.moveTo (notice, { 60, 11 });
    deliverPendingMessages();
    EXPECT_EQ (textAlpha (screen.snapshot()), 0xff);

    screen.moveTo (notice, { 400, 300 });
    deliverPendingMessages();
    EXPECT_EQ (textAlpha (screen.snapshot()), 0xbf);
}

TEST_F (VersionNoticeTest, AnyMouseReleaseOpensTheDownloadPage)
{
    struct Case
    {
        const char* name;
        int button;
        juce::Point<int> releaseAt;
    };

    const Case cases[] = {
        { "a left click", juce::ModifierKeys::leftButtonModifier, { 60, 11 } },
        { "a right click", juce::ModifierKeys::rightButtonModifier, { 60, 11 } },
        { "a press released elsewhere", juce::ModifierKeys::leftButtonModifier, { 400, 300 } },
    };

    knowVersion();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The browser must outlive the scope object that refers to it, and a fresh one for each
        // case keeps the addresses of earlier cases out.
        RecordingBrowser browser;
        const harmora::ScopedInstallSystem inPlace (browser);

        AvisoVersao notice (checker);
        OnScreen screen (notice, 230, 22);
        screen.moveTo (notice, { 60, 11 });
        screen.press (notice, { 60, 11 }, c.button);
        // For the two clicks this drag ends where the press was; only the third case leaves the
        // notice.
        screen.dragTo (notice, c.releaseAt, c.button);
        screen.release (notice, c.releaseAt);
        deliverPendingMessages();

        // Comparing the whole list also fails when one release opens the page twice.
        EXPECT_EQ (browser.opened, juce::StringArray ("http://127.0.0.1:1/download#harmora-portatil"));
    }
}
