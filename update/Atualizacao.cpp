#include "update/Atualizacao.h"

#include "update/InstallSystem.h"
#include "update/ServiceAddress.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace harmora
{
namespace
{
constexpr int checkIntervalMs = 6 * 60 * 60 * 1000;
constexpr int connectionTimeoutMs = 15000;

// A pool whose worker is still inside a request after the destructor's wait cannot be
// destroyed without killing that thread by force, so it is kept here until it has gone idle.
// Kept alive for the whole process: a worker still busy at exit is left alone.
void keepUntilIdle (std::unique_ptr<juce::ThreadPool> busy)
{
    static auto* guard = new std::mutex();
    static auto* kept = new std::vector<std::unique_ptr<juce::ThreadPool>>();

    const std::lock_guard<std::mutex> lock (*guard);
    kept->erase (std::remove_if (kept->begin(), kept->end(), [] (const auto& pool) { return pool->getNumJobs() == 0; }),
                 kept->end());
    kept->push_back (std::move (busy));
}
}

Atualizacao::Atualizacao() : Atualizacao (defaultWorkerWaitMs) {}

Atualizacao::Atualizacao (int workerWait)
    : pool (std::make_unique<juce::ThreadPool> (1)),
      alive (std::make_shared<std::atomic<bool>> (true)),
      request (std::make_shared<RequestSlot>()),
      workerWaitMs (workerWait)
{
    serviceUrl = serviceBaseUrl();

    checkForUpdate();
    startTimer (checkIntervalMs);
}

Atualizacao::~Atualizacao()
{
    *alive = false;
    stopTimer();

    {
        const juce::ScopedLock lock (request->requestLock);
        request->shuttingDown = true;
        if (request->currentRequest != nullptr)
            request->currentRequest->cancel();
    }

    if (! pool->removeAllJobs (true, workerWaitMs))
        keepUntilIdle (std::move (pool));
}

juce::String Atualizacao::currentVersion()
{
    return JucePlugin_VersionString;
}

void Atualizacao::checkForUpdate()
{
    const auto url = serviceUrl + "/versao?atual=" + juce::URL::addEscapeChars (currentVersion(), true);

    pool->addJob ([checker = this, alive = alive, slot = request, url]
                  { runCheckJob (checker, alive, slot, url); });
}

void Atualizacao::timerCallback()
{
    checkForUpdate();
}

void Atualizacao::runCheckJob (Atualizacao* checker, std::shared_ptr<std::atomic<bool>> alive,
                               std::shared_ptr<RequestSlot> slot, const juce::String& url)
{
    const auto answer = fetchAnswer (url, *slot);

    const juce::ScopedLock lock (slot->requestLock);
    if (slot->shuttingDown)
        return;

    // The checker may be gone by the time this is delivered; only the flag says so.
    juce::MessageManager::callAsync ([checker, alive = std::move (alive), answer]
                                     {
                                         if (*alive)
                                             checker->handleUpdateResponse (answer);
                                     });
}

std::optional<UpdateOffer> Atualizacao::fetchAnswer (const juce::String& url, RequestSlot& slot)
{
    if (slot.shuttingDown)
        return {};

    juce::WebInputStream stream (juce::URL (url), false);
    stream.withExtraHeaders ("Accept: application/json\r\n").withConnectionTimeout (connectionTimeoutMs);

    {
        const juce::ScopedLock lock (slot.requestLock);
        slot.currentRequest = &stream;
    }

    // Registered before the second look at the flag: either the destructor finds the stream
    // and cancels it, or this finds the flag set and does not connect.
    std::optional<UpdateOffer> result;
    if (! slot.shuttingDown && stream.connect (nullptr))
        result = readUpdateAnswer (stream);

    {
        const juce::ScopedLock lock (slot.requestLock);
        slot.currentRequest = nullptr;
    }

    return result;
}

void Atualizacao::handleUpdateResponse (const std::optional<UpdateOffer>& answer)
{
    if (! answer)
        return;

    latestVersion = answer->version;
    downloadUrl = answer->downloadUrl;
    sendChangeMessage();
}

bool Atualizacao::isPortableInstall()
{
    const auto& system = InstallSystem::current();

    if (system.moduleFolder().getChildFile ("LEIA-ME PORTATIL.txt").existsAsFile())
        return true;

    return ! system.uninstallKeyExists (RegistryView::native) && ! system.uninstallKeyExists (RegistryView::wow32);
}

bool Atualizacao::openDownloadPage()
{
    const auto apiStart = serviceUrl.indexOf ("/api");
    const auto siteRoot = apiStart < 0 ? serviceUrl : serviceUrl.substring (0, apiStart);

    juce::String address;
    if (isPortableInstall())
        address = siteRoot + "/download#harmora-portatil";
    else if (downloadUrl.startsWith ("https://") || downloadUrl.startsWith ("http://"))
        address = downloadUrl;
    else
        address = siteRoot + "/download#harmora";

    return InstallSystem::current().openInBrowser (address);
}
}
