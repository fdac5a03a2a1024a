#pragma once

#include <juce_events/juce_events.h>

#include "update/UpdateAnswer.h"

#include <atomic>
#include <memory>
#include <optional>

namespace harmora
{
// The process's client of the update service. Once when it is made and every six hours
// afterwards it asks the service, on a worker thread, whether a newer version exists, keeps
// the answer and announces each accepted answer through its change broadcaster. Processors
// share one through a juce::SharedResourcePointer; it lives on the message thread.
class Atualizacao : public juce::ChangeBroadcaster, public juce::Timer
{
public:
    // The longest the destructor waits for a request that its cancellation did not end.
    static constexpr int defaultWorkerWaitMs = 20000;

    Atualizacao();
    // With another longest wait for the worker on destruction (tests).
    explicit Atualizacao (int workerWaitMs);
    ~Atualizacao() override;

    // The running version, as the plug-in reports it.
    static juce::String currentVersion();

    // True for a copy that carries the portable marker beside its module or that no
    // installer registered.
    static bool isPortableInstall();

    // Opens, in the default browser, the download page that fits this copy. False when the
    // browser could not be started.
    bool openDownloadPage();

    // Queues one request; requests run one after another on the worker.
    void checkForUpdate();

    void timerCallback() override;

    // Base URL of the service without a trailing "/": built in, or from servidor.txt.
    juce::String serviceUrl;
    // The version the last accepted answer offered; empty while no newer one is known.
    juce::String latestVersion;
    // Download address of the last accepted answer that offered a version.
    juce::String downloadUrl;

private:
    // What the worker touches while it requests. Jobs hold it with the checker, so a worker
    // still inside a request when the destructor stops waiting finds it intact. The
    // destructor sets shuttingDown under requestLock, and the worker posts its result only
    // under that lock with the flag clear: once the checker is gone, nothing posts.
    struct RequestSlot
    {
        juce::CriticalSection requestLock;
        juce::WebInputStream* currentRequest = nullptr; // lives on the worker's stack
        std::atomic<bool> shuttingDown { false };
    };

    // Worker thread: performs the request and returns what its answer says, or nothing.
    static std::optional<UpdateOffer> fetchAnswer (const juce::String& url, RequestSlot& slot);

    static void runCheckJob (Atualizacao* checker, std::shared_ptr<std::atomic<bool>> alive,
                             std::shared_ptr<RequestSlot> slot, const juce::String& url);
    void handleUpdateResponse (const std::optional<UpdateOffer>& answer);

    // Held by pointer so that a worker that outlasts the wait can be left to finish.
    std::unique_ptr<juce::ThreadPool> pool;
    std::shared_ptr<std::atomic<bool>> alive;
    std::shared_ptr<RequestSlot> request;
    const int workerWaitMs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Atualizacao)
};
}
