#pragma once

// A tiny HTTP server on 127.0.0.1 standing in for the maker's servers (the
// update server, the sample-pack server). It serves one connection at a time
// on its own thread, answers what the handler returns for each request path,
// and stops by itself after a fixed number of requests or a fixed lifetime,
// so a test can never leave it running or send traffic anywhere but the
// loopback.

#include <juce_core/juce_core.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <mutex>
#include <thread>

namespace velka::test
{
class StandInServer
{
public:
    struct Reply
    {
        int status = 200;
        juce::MemoryBlock body;
        bool sendLength = true;
        int trickleMs = 0;        // > 0: the body one byte at a time, this far apart
        int holdAfterBytes = -1;  // >= 0: stop after that many body bytes until release()
        int cutAfterBytes = -1;   // >= 0: close the connection after that many body bytes
    };
    using Handler = std::function<Reply (const juce::String& path)>;

    static Reply text (const juce::String& body, int status = 200)
    {
        Reply reply;
        reply.status = status;
        reply.body.append (body.toRawUTF8(), body.getNumBytesAsUTF8());
        return reply;
    }

    explicit StandInServer (Handler handler, int maxRequests = 16, int lifetimeMs = 20000)
        : handler_ (std::move (handler)), maxRequests_ (maxRequests),
          endTime_ (juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (lifetimeMs))
    {
        std::signal (SIGPIPE, SIG_IGN);   // a client that hangs up must not end the test
        if (! listener_.createListener (0, "127.0.0.1"))
            return;
        port_ = listener_.getBoundPort();
        thread_ = std::thread ([this] { run(); });
    }

    ~StandInServer()
    {
        stop_ = true;
        release();
        if (thread_.joinable())
            thread_.join();
        listener_.close();
    }

    bool isListening() const noexcept { return port_ > 0; }
    juce::String base() const { return "http://127.0.0.1:" + juce::String (port_); }
    int requests() const noexcept { return requests_.load(); }
    juce::StringArray paths() const
    {
        const std::lock_guard<std::mutex> lock (mutex_);
        return paths_;
    }
    // The request line and headers of the last request.
    juce::String lastRequest() const
    {
        const std::lock_guard<std::mutex> lock (mutex_);
        return lastRequest_;
    }
    void release() { released_ = true; }

    // A port on which nothing listens: bound once, then closed.
    static int closedPort()
    {
        juce::StreamingSocket socket;
        socket.createListener (0, "127.0.0.1");
        const int port = socket.getBoundPort();
        socket.close();
        return port;
    }

private:
    bool timeLeft() const { return ! stop_ && juce::Time::getMillisecondCounter() < endTime_; }

    void run()
    {
        while (timeLeft() && requests_.load() < maxRequests_)
        {
            if (listener_.waitUntilReady (true, 50) != 1)
                continue;
            std::unique_ptr<juce::StreamingSocket> client (listener_.waitForNextConnection());
            if (client != nullptr)
                serve (*client);
        }
    }

    void serve (juce::StreamingSocket& client)
    {
        juce::MemoryBlock request;
        char buffer[2048];
        const auto readEnd = juce::Time::getMillisecondCounter() + 2000;
        while (timeLeft() && juce::Time::getMillisecondCounter() < readEnd
               && ! request.toString().contains ("\r\n\r\n"))
        {
            if (client.waitUntilReady (true, 50) != 1)
                continue;
            const int n = client.read (buffer, static_cast<int> (sizeof (buffer)), false);
            if (n <= 0)
                return;
            request.append (buffer, static_cast<size_t> (n));
        }
        const auto requestHead = request.toString().upToFirstOccurrenceOf ("\r\n\r\n", false, false);
        const auto firstLine = requestHead.upToFirstOccurrenceOf ("\r\n", false, false);
        const auto path = firstLine.fromFirstOccurrenceOf (" ", false, false).upToLastOccurrenceOf (" ", false, false);
        {
            const std::lock_guard<std::mutex> lock (mutex_);
            paths_.add (path);
            lastRequest_ = requestHead;
        }
        ++requests_;

        const auto reply = handler_ (path);
        juce::String head = "HTTP/1.1 " + juce::String (reply.status) + " Stand-in\r\nConnection: close\r\n";
        if (reply.sendLength)
            head << "Content-Length: " << juce::String (static_cast<juce::int64> (reply.body.getSize())) << "\r\n";
        head << "\r\n";
        if (! send (client, head.toRawUTF8(), head.getNumBytesAsUTF8()))
            return;

        const auto* bytes = static_cast<const char*> (reply.body.getData());
        const auto size = reply.cutAfterBytes >= 0 ? std::min (reply.body.getSize(), static_cast<size_t> (reply.cutAfterBytes))
                                                   : reply.body.getSize();
        size_t sent = 0;
        if (reply.holdAfterBytes >= 0)
        {
            const auto first = std::min (size, static_cast<size_t> (reply.holdAfterBytes));
            if (! send (client, bytes, first))
                return;
            sent = first;
            while (timeLeft() && ! released_)
                juce::Thread::sleep (10);
        }
        if (reply.trickleMs > 0)
        {
            for (; sent < size && timeLeft(); ++sent)
            {
                if (! send (client, bytes + sent, 1))
                    return;
                juce::Thread::sleep (reply.trickleMs);
            }
            return;
        }
        send (client, bytes + sent, size - sent);
    }

    // send() may take only part of a large block: write until all is out.
    bool send (juce::StreamingSocket& client, const char* data, size_t size) const
    {
        while (size > 0 && timeLeft())
        {
            if (client.waitUntilReady (false, 50) != 1)
                continue;
            const int n = client.write (data, static_cast<int> (std::min<size_t> (size, 1 << 16)));
            if (n <= 0)
                return false;
            data += n;
            size -= static_cast<size_t> (n);
        }
        return size == 0;
    }

    Handler handler_;
    const int maxRequests_;
    const juce::uint32 endTime_;
    juce::StreamingSocket listener_;
    int port_ = 0;
    std::atomic<int> requests_ { 0 };
    std::atomic<bool> stop_ { false };
    std::atomic<bool> released_ { false };
    mutable std::mutex mutex_;
    juce::StringArray paths_;
    juce::String lastRequest_;
    std::thread thread_;
};
} // namespace velka::test
