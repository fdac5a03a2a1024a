#include <gtest/gtest.h>

#include "processor/HarmoraProcessor.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/MessagePump.h"
#include "tests/support/WrittenFiles.h"
#include "update/Atualizacao.h"
#include "update/BuildSettings.h"
#include "update/ServiceAddress.h"

#include <memory>
#include <string>

namespace
{
using Reply = LocalHttpServer::Reply;

const char* const offer = R"({"ok":true,"atualizar":true,"ultima":{"versao":"1.2.0","url":"https://example.invalid/baixar/1.2.0"}})";
const std::string laterOffer = R"({"ok":true,"atualizar":true,"ultima":{"versao":"2.0.0","url":"https://example.invalid/2"}})";

// The answer followed by blanks up to the given size, which the parser reads past.
Reply paddedTo (const std::string& answer, size_t size)
{
    return LocalHttpServer::json (answer + std::string (size - answer.size(), ' '));
}

class UpdateCheckTest : public testing::Test
{
protected:
    void pointServiceAt (const juce::String& text) { pointUpdateServiceAt (home.folder.getFullPathName().toStdString(), text.toStdString()); }

    juce::File serviceFile() const { return home.folder.getChildFile (".config/Harmora/servidor.txt"); }

    TemporaryHome home;
};

double millisecondsToRun (const std::function<void()>& work)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    work();
    return juce::Time::getMillisecondCounterHiRes() - start;
}
}

TEST_F (UpdateCheckTest, AsksForTheRunningVersionWithOneAcceptHeader)
{
    LocalHttpServer server ({ LocalHttpServer::json (R"({"ok":false})") });
    pointServiceAt (server.url());

    harmora::Atualizacao checker;
    ASSERT_TRUE (server.waitForRequests (1));

    const auto lines = juce::StringArray::fromLines (server.requests()[0]);
    EXPECT_EQ (lines[0], "GET /api/harmora/versao?atual=1.1.0 HTTP/1.1");

    juce::StringArray acceptLines;
    for (const auto& line : lines)
        if (line.startsWithIgnoreCase ("accept:"))
            acceptLines.add (line);
    EXPECT_EQ (acceptLines, juce::StringArray ("Accept: application/json"));
}

TEST_F (UpdateCheckTest, AppliesOnlyAcceptedAnswers)
{
    struct Case
    {
        const char* name;
        std::vector<Reply> replies; // one request each, in order
        const char* version;
        const char* downloadUrl;
    };

    const Case cases[] = {
        { "an offer", { LocalHttpServer::json (offer) }, "1.2.0", "https://example.invalid/baixar/1.2.0" },
        { "a withdrawal after an offer", { LocalHttpServer::json (offer), LocalHttpServer::json (R"({"ok":true,"atualizar":false})") }, "", "" },
        { "\"ok\" false after an offer",
          { LocalHttpServer::json (offer), LocalHttpServer::json (R"({"ok":false,"atualizar":true,"ultima":{"versao":"2.0.0","url":"https://example.invalid/2"}})") },
          "1.2.0", "https://example.invalid/baixar/1.2.0" },
        { "\"ultima\" a string after an offer",
          { LocalHttpServer::json (offer), LocalHttpServer::json (R"({"ok":true,"atualizar":true,"ultima":"2.0.0"})") }, "", "" },
        { "\"ultima\" an array after an offer",
          { LocalHttpServer::json (offer), LocalHttpServer::json (R"({"ok":true,"atualizar":true,"ultima":["2.0.0","https://example.invalid/2"]})") }, "", "" },
        { "a version given as a number", { LocalHttpServer::json (R"({"ok":true,"atualizar":true,"ultima":{"versao":2,"url":"http://example.invalid/2"}})") },
          "2", "http://example.invalid/2" },
        { "a body that is not JSON after an offer",
          { LocalHttpServer::json (offer), LocalHttpServer::json ("<html>Em manuten\xc3\xa7\xc3\xa3o</html>") }, "1.2.0", "https://example.invalid/baixar/1.2.0" },
        { "an HTTP 500 whose body is a valid answer", { LocalHttpServer::json (offer, 500) }, "1.2.0", "https://example.invalid/baixar/1.2.0" },
        { "an offer nested 64 levels deep after an offer",
          { LocalHttpServer::json (offer),
            LocalHttpServer::json (laterOffer.substr (0, laterOffer.size() - 1) + R"(,"notas":)" + std::string (64, '[') + std::string (64, ']') + "}") },
          "1.2.0", "https://example.invalid/baixar/1.2.0" },
        { "65,000 nested arrays after an offer", { LocalHttpServer::json (offer), LocalHttpServer::json (std::string (65000, '[')) },
          "1.2.0", "https://example.invalid/baixar/1.2.0" },
        { "an offer of 64 KB", { paddedTo (laterOffer, 64 * 1024) }, "2.0.0", "https://example.invalid/2" },
        { "an offer one byte over 64 KB after an offer", { LocalHttpServer::json (offer), paddedTo (laterOffer, 64 * 1024 + 1) },
          "1.2.0", "https://example.invalid/baixar/1.2.0" },
        { "an offer of 100 MB after an offer", { LocalHttpServer::json (offer), paddedTo (laterOffer, 100 * 1024 * 1024) },
          "1.2.0", "https://example.invalid/baixar/1.2.0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // One request more than the case has replies, which the server never answers: once
        // it has arrived, the worker has posted every earlier answer.
        auto replies = c.replies;
        replies.push_back (LocalHttpServer::silence());
        LocalHttpServer server (replies);
        pointServiceAt (server.url());

        // The unanswered request only marks the end, so the checker need not wait for it when
        // it goes: where closing a request does not end it, each case would wait out the limit.
        harmora::Atualizacao checker (20);
        for (size_t i = 0; i < c.replies.size(); ++i)
            checker.checkForUpdate();

        ASSERT_TRUE (server.waitForRequests ((int) replies.size()));
        deliverPendingMessages();

        EXPECT_EQ (checker.latestVersion, juce::String::fromUTF8 (c.version));
        EXPECT_EQ (checker.downloadUrl, juce::String::fromUTF8 (c.downloadUrl));
    }
}

TEST_F (UpdateCheckTest, AServiceWhereNoServerListensChangesNothingAndHoldsNoCheckerBack)
{
    LocalHttpServer offering ({ LocalHttpServer::json (offer) });
    LocalHttpServer refusing ({ LocalHttpServer::json (R"({"ok":false})") });
    pointServiceAt (offering.url());

    auto checker = std::make_unique<harmora::Atualizacao>();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return checker->latestVersion == "1.2.0"; }, 10000));

    // Requests run in order: once the next one has arrived, the one to the closed port has
    // ended and its result has been posted.
    checker->serviceUrl = closedLoopbackService;
    checker->checkForUpdate();
    checker->serviceUrl = refusing.url();
    checker->checkForUpdate();
    ASSERT_TRUE (refusing.waitForRequests (1));
    deliverPendingMessages();
    EXPECT_EQ (checker->latestVersion, "1.2.0");
    EXPECT_EQ (checker->downloadUrl, "https://example.invalid/baixar/1.2.0");

    // A request to a closed port ends at once, so the destructor need not wait out its limit.
    checker->serviceUrl = closedLoopbackService;
    checker->checkForUpdate();
    EXPECT_LT (millisecondsToRun ([&] { checker.reset(); }), 5000.0);
}

TEST_F (UpdateCheckTest, ReadsTheFirstLineOfTextOfTheServiceFile)
{
    struct Case
    {
        const char* name;
        const char* text; // null: the file is missing; "/": a folder of that name
        juce::String expected;
    };

    const auto builtIn = harmora::builtInServiceUrl();
    const Case cases[] = {
        { "blank lines, trailing slashes and blanks, a Windows line end and further lines",
          "\n  \r\n\thttp://127.0.0.1:8080/api/harmora//  \r\nhttp://127.0.0.2/outro\r\n", "http://127.0.0.1:8080/api/harmora" },
        { "blanks before the slashes stay", "http://127.0.0.1/api /\n", "http://127.0.0.1/api " },
        { "https", "https://127.0.0.1/api/harmora/", "https://127.0.0.1/api/harmora" },
        { "the scheme in capitals", "HTTP://127.0.0.1/api/harmora", builtIn },
        { "another scheme", "ftp://127.0.0.1/api/harmora", builtIn },
        { "an address only on the second line", "# servidor\nhttp://127.0.0.1/api/harmora", builtIn },
        { "an empty file", "", builtIn },
        { "a folder of that name", "/", builtIn },
        { "no file", nullptr, builtIn },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        serviceFile().deleteRecursively();

        if (c.text != nullptr && juce::String (c.text) == "/")
        {
            ASSERT_TRUE (serviceFile().createDirectory().wasOk());
        }
        else if (c.text != nullptr)
        {
            ASSERT_TRUE (serviceFile().replaceWithText (juce::String::fromUTF8 (c.text), false, false, nullptr));
        }

        EXPECT_EQ (harmora::serviceBaseUrl(), c.expected);
    }
}

TEST_F (UpdateCheckTest, ProcessorsShareOneCheckerUntilTheLastGoes)
{
    LocalHttpServer first ({ LocalHttpServer::json (R"({"ok":false})") });
    pointServiceAt (first.url());

    auto a = std::make_unique<HarmoraProcessor>();
    ASSERT_TRUE (first.waitForRequests (1));
    auto b = std::make_unique<HarmoraProcessor>();
    EXPECT_EQ (&*a->updateChecker, &*b->updateChecker);

    // The second processor asked nothing of its own; the checker outlives the first one.
    a.reset();
    b->updateChecker->checkForUpdate();
    ASSERT_TRUE (first.waitForRequests (2));
    EXPECT_FALSE (first.waitForRequests (3, 300));
    b.reset();

    // A new checker reads the file again and asks at once.
    LocalHttpServer second ({ LocalHttpServer::json (R"({"ok":false})") });
    pointServiceAt (second.url());
    auto c = std::make_unique<HarmoraProcessor>();
    EXPECT_EQ (c->updateChecker->serviceUrl, second.url());
    EXPECT_TRUE (second.waitForRequests (1));
    EXPECT_EQ (first.requestCount(), 2);
}

TEST_F (UpdateCheckTest, DestroyingTheLastProcessorCancelsARequestThatGetsNoAnswer)
{
    LocalHttpServer server ({ LocalHttpServer::silence() });
    pointServiceAt (server.url());

    auto processor = std::make_unique<HarmoraProcessor>();
    ASSERT_TRUE (server.waitForRequests (1));

    // Left alone, the request would wait out the stream's own 15-second limit.
    EXPECT_LT (millisecondsToRun ([&] { processor.reset(); }), 5000.0);
}

TEST_F (UpdateCheckTest, AnAnswerDeliveredAfterItsCheckerIsGoneChangesNothing)
{
    LocalHttpServer server ({ LocalHttpServer::json (offer), LocalHttpServer::json (R"({"ok":false})"), LocalHttpServer::silence() });
    pointServiceAt (server.url());

    // Requests run in order: once the second has arrived, the worker has posted the offer,
    // which waits undelivered while the message loop does not run.
    auto first = std::make_unique<HarmoraProcessor>();
    first->updateChecker->checkForUpdate();
    ASSERT_TRUE (server.waitForRequests (2));
    first.reset();

    auto second = std::make_unique<HarmoraProcessor>();
    ASSERT_TRUE (server.waitForRequests (3));
    deliverPendingMessages();

    EXPECT_TRUE (second->updateChecker->latestVersion.isEmpty());
}

TEST_F (UpdateCheckTest, AWorkerThatOutlastsTheWaitLeavesTheGoneCheckerAlone)
{
    LocalHttpServer server ({ LocalHttpServer::silence() });
    pointServiceAt (server.url());

    // A wait that ends at once, so the destructor returns while the worker is still inside
    // the request that the server holds.
    auto checker = std::make_unique<harmora::Atualizacao> (0);
    ASSERT_TRUE (server.waitForRequests (1));
    deliverPendingMessages();
    EXPECT_LT (millisecondsToRun ([&] { checker.reset(); }), 2000.0);

    // The request ends now also where cancelling it does not. The worker then posts nothing:
    // at exit or module unload a message would run code that is gone. Under the address
    // sanitizer any touch of the freed checker fails the run as well.
    server.dropHeldConnections();
    EXPECT_FALSE (aMessageArrivesWithin (3000));
}
