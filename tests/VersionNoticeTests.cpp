#include <gtest/gtest.h>

#include "tests/support/LocalHttpServer.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/WrittenFiles.h"
#include "update/AvisoVersao.h"

namespace
{
class VersionNoticeTest : public testing::Test
{
protected:
    TemporaryHome home;
    std::unique_ptr<harmora::Atualizacao> checker = std::make_unique<harmora::Atualizacao>();
};
}

TEST_F (VersionNoticeTest, ShowsWhileTheCheckerKnowsANewerVersion)
{
    using Server = LocalHttpServer;
    // The ignored answers between the others tell the test that the one before was posted.
    Server server ({ Server::json (R"({"ok":true,"atualizar":true,"ultima":{"versao":"1.2.0","url":"https://example.org/b"}})"),
                     Server::json (R"({"ok":false})"), Server::json (R"({"ok":true,"atualizar":false})"), Server::silence() });
    pointUpdateServiceAt (home.folder.getFullPathName().toStdString(), server.url().toStdString());
    checker = std::make_unique<harmora::Atualizacao>();

    AvisoVersao notice (*checker);
    EXPECT_FALSE (notice.isVisible());

    checker->checkForUpdate();
    ASSERT_TRUE (server.waitForRequests (2));
    deliverPendingMessages();
    EXPECT_TRUE (notice.isVisible());
    EXPECT_EQ (notice.text(), juce::String::fromUTF8 (u8"Versão nova 1.2.0: baixar"));
    EXPECT_TRUE (AvisoVersao (*checker).isVisible()) << "a notice made after the offer shows at once";

    checker->checkForUpdate();
    checker->checkForUpdate();
    ASSERT_TRUE (server.waitForRequests (4));
    deliverPendingMessages();
    EXPECT_FALSE (notice.isVisible());
}
