#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A small HTTP server on 127.0.0.1, on a port the system picks, for the update check's
// tests. Request n gets reply n of its list, and every request beyond the list the last
// reply; a reply may also hold its connection open until the test drops it.
class LocalHttpServer : private juce::Thread
{
public:
    struct Reply
    {
        int status = 200;
        std::string body;
        bool neverAnswer = false;
    };

    static Reply json (const std::string& body, int status = 200) { return { status, body, false }; }
    static Reply silence() { return { 0, {}, true }; }

    explicit LocalHttpServer (std::vector<Reply> repliesInOrder) : juce::Thread ("Local HTTP server"), replies (std::move (repliesInOrder))
    {
#ifndef _WIN32
        // A client that stops reading a long answer must end only that answer, not the test.
        std::signal (SIGPIPE, SIG_IGN);
#endif
        listener.createListener (0, "127.0.0.1");
        startThread();
    }

    ~LocalHttpServer() override
    {
        stopThread (5000);
    }

    int port() const { return listener.getBoundPort(); }
    juce::String url (const juce::String& path = "/api/harmora") const { return "http://127.0.0.1:" + juce::String (port()) + path; }

    // The head (request line and header lines) of every request received so far.
    std::vector<juce::String> requests() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return heads;
    }

    int requestCount() const { return (int) requests().size(); }

    // Closes every connection held without an answer, which ends its request on any system.
    void dropHeldConnections()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        held.clear();
    }

    bool waitForRequests (int count, int timeoutMs = 10000) const
    {
        for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs; juce::Time::getMillisecondCounter() < end;)
        {
            if (requestCount() >= count)
                return true;
            juce::Thread::sleep (5);
        }
        return requestCount() >= count;
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            if (listener.waitUntilReady (true, 50) != 1)
                continue;

            std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());
            if (connection == nullptr)
                continue;

            const auto head = readHead (*connection);
            Reply reply;
            {
                const std::lock_guard<std::mutex> lock (mutex);
                reply = replies.empty() ? silence() : replies[std::min (heads.size(), replies.size() - 1)];
                heads.push_back (head);
            }

            if (reply.neverAnswer)
            {
                const std::lock_guard<std::mutex> lock (mutex);
                held.push_back (std::move (connection));
            }
            else
                answer (*connection, reply);
        }
    }

    juce::String readHead (juce::StreamingSocket& connection)
    {
        std::string text;
        char buffer[1024];
        while (text.find ("\r\n\r\n") == std::string::npos && ! threadShouldExit())
        {
            if (connection.waitUntilReady (true, 50) != 1)
                continue;
            const int n = connection.read (buffer, (int) sizeof (buffer), false);
            if (n <= 0)
                break;
            text.append (buffer, (size_t) n);
        }
        return juce::String (text).upToFirstOccurrenceOf ("\r\n\r\n", false, false);
    }

    static void answer (juce::StreamingSocket& connection, const Reply& reply)
    {
        const auto text = "HTTP/1.1 " + std::to_string (reply.status) + " Status\r\n"
                        + "Content-Type: application/json\r\n"
                        + "Content-Length: " + std::to_string (reply.body.size()) + "\r\n"
                        + "Connection: close\r\n\r\n" + reply.body;
        // Until the client has it all or has gone.
        for (size_t sent = 0; sent < text.size();)
        {
            const int n = connection.write (text.data() + sent, (int) std::min<size_t> (text.size() - sent, 1 << 20));
            if (n <= 0)
                break;
            sent += (size_t) n;
        }
    }

    juce::StreamingSocket listener;
    const std::vector<Reply> replies;
    mutable std::mutex mutex;
    std::vector<juce::String> heads;
    std::vector<std::unique_ptr<juce::StreamingSocket>> held;
};
