#pragma once

// What a test of the window's loading needs to see: every pad decode counted
// by the thread it ran on, decodes off the message thread held at a gate
// until the test opens it (so a decode lasts as long as the test measures),
// or held part way, at a look for a stop request, until their thread is
// asked to stop; and a probe that asks the message thread from another
// thread, again and again, how soon it answers.

#include "support/Watchdog.h"
#include "window/PadSamples.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace velka::test
{
class DecodeGate
{
public:
    // A decode waits at most this long for the gate: a test that forgets to
    // open it fails instead of hanging.
    static constexpr int kLongestHoldMs = 60000;

    // Open until the test closes it.
    DecodeGate()
    {
        opened_.signal();
        watch_.beforeDecode = [this] (const juce::File& file) { arrive (file); };
        watch_.beforeLook = [this] (Stage stage) { look (stage); };
        zib::velka::PadSamples::watchDecodes (&watch_);
    }
    ~DecodeGate()
    {
        open();
        zib::velka::PadSamples::watchDecodes (nullptr);
    }
    DecodeGate (const DecodeGate&) = delete;
    DecodeGate& operator= (const DecodeGate&) = delete;

    using Stage = zib::velka::PadSamples::DecodeStage;

    void close() { opened_.reset(); }
    void open() { opened_.signal(); }
    // Lets this file's decodes through, the gate still shut for the others.
    void let (const juce::File& file)
    {
        const std::lock_guard<std::mutex> lock (mutex_);
        let_.add (file.getFullPathName());
    }
    // The calling thread's decodes go on, the gate still shut (a host's
    // thread reading a state while the instance's worker is held).
    void letThisThread()
    {
        const std::lock_guard<std::mutex> lock (mutex_);
        letThreads_.push_back (std::this_thread::get_id());
    }
    // From now on a held decode also goes on, the gate still shut, once its
    // thread is asked to stop (a window closing): what it does then is
    // ordered after the stop request.
    void releaseWhenAskedToStop() { releaseOnStop_ = true; }
    // Decodes that went on for that.
    int releasedByStop() const noexcept { return releasedByStop_.load(); }

    // From now on the decode that comes to its nth look for a stop request
    // in the stage (counted from this call) waits there, the step that look
    // allows not yet taken, until its thread is asked to stop (a window or a
    // processor closing). Every look after that is counted: a decode that
    // heeds the request looks no more.
    void holdAtLook (Stage stage, int nth)
    {
        looks_[0] = looks_[1] = 0;
        releasedAtLook_ = looksAfterRelease_ = 0;
        holdStage_ = stage;
        holdAt_ = nth;
    }
    // A decode waits at the look now.
    bool heldAtLook() const noexcept { return heldAtLook_.load(); }
    // Looks in the stage since holdAtLook, the held one included.
    int looks (Stage stage) const noexcept { return looks_[index (stage)].load(); }
    int releasedAtLook() const noexcept { return releasedAtLook_.load(); }
    // Looks of any stage after the held decode was released.
    int looksAfterRelease() const noexcept { return looksAfterRelease_.load(); }

    int onMessageThread() const noexcept { return watch_.onMessageThread.load(); }
    int elsewhere() const noexcept { return watch_.elsewhere.load(); }
    // Decodes waiting at the gate now.
    int held() const noexcept { return held_.load(); }
    // The files decoded off the message thread, in order.
    juce::StringArray decodedNames() const
    {
        const std::lock_guard<std::mutex> lock (mutex_);
        return names_;
    }
    void reset()
    {
        watch_.onMessageThread = 0;
        watch_.elsewhere = 0;
        const std::lock_guard<std::mutex> lock (mutex_);
        names_.clear();
        let_.clear();
    }

private:
    void arrive (const juce::File& file)
    {
        // The message thread is never held: it would wait for itself.
        if (juce::MessageManager::existsAndIsCurrentThread())
            return;
        {
            const std::lock_guard<std::mutex> lock (mutex_);
            names_.add (file.getFileName());
        }
        ++held_;
        const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (kLongestHoldMs * kSanitizerTimeStretch);
        while (! opened_.wait (kStopLookMs) && juce::Time::getMillisecondCounter() < deadline && ! isLet (file))
        {
            if (releaseOnStop_ && juce::Thread::currentThreadShouldExit())
            {
                ++releasedByStop_;
                break;
            }
        }
        --held_;
    }

    bool isLet (const juce::File& file) const
    {
        const std::lock_guard<std::mutex> lock (mutex_);
        return let_.contains (file.getFullPathName())
               || std::find (letThreads_.begin(), letThreads_.end(), std::this_thread::get_id()) != letThreads_.end();
    }

    static int index (Stage stage) noexcept { return stage == Stage::reading ? 0 : 1; }

    void look (Stage stage)
    {
        if (juce::MessageManager::existsAndIsCurrentThread() || holdAt_.load() == 0)
            return;
        if (releasedAtLook_.load() > 0)
        {
            ++looksAfterRelease_;
            return;
        }
        if (++looks_[index (stage)] != holdAt_.load() || stage != holdStage_.load())
            return;
        heldAtLook_ = true;
        auto* thread = juce::Thread::getCurrentThread();
        const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (kLongestHoldMs * kSanitizerTimeStretch);
        while (thread != nullptr && ! thread->threadShouldExit() && juce::Time::getMillisecondCounter() < deadline)
            thread->wait (kStopLookMs); // woken by the stop request's notify
        if (thread != nullptr && thread->threadShouldExit())
            ++releasedAtLook_;
        heldAtLook_ = false;
    }

    static constexpr int kStopLookMs = 5; // how often a held decode looks for a stop request

    zib::velka::PadSamples::DecodeWatch watch_;
    juce::WaitableEvent opened_ { true }; // manual reset: open lets every decode through
    std::atomic<int> held_ { 0 };
    std::atomic<bool> releaseOnStop_ { false };
    std::atomic<int> releasedByStop_ { 0 };
    std::atomic<Stage> holdStage_ { Stage::reading };
    std::atomic<int> holdAt_ { 0 }; // 0: no decode is held at a look
    std::array<std::atomic<int>, 2> looks_ {};
    std::atomic<bool> heldAtLook_ { false };
    std::atomic<int> releasedAtLook_ { 0 };
    std::atomic<int> looksAfterRelease_ { 0 };
    mutable std::mutex mutex_;
    juce::StringArray names_;
    juce::StringArray let_; // full paths let through while the gate is shut
    std::vector<std::thread::id> letThreads_; // and threads
};

class MessageThreadProbe
{
public:
    MessageThreadProbe() : thread_ ([this] { run(); }) {}
    ~MessageThreadProbe() { stop(); }
    MessageThreadProbe (const MessageThreadProbe&) = delete;
    MessageThreadProbe& operator= (const MessageThreadProbe&) = delete;

    void stop()
    {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
    }

    int answers() const noexcept { return answers_.load(); }
    // The longest a question waited for its answer, in milliseconds.
    int slowestMs() const noexcept { return slowestMs_.load(); }

private:
    static constexpr int kPauseMs = 10;

    void run()
    {
        while (! stopping_)
        {
            const auto asked = std::chrono::steady_clock::now();
            auto answered = std::make_shared<juce::WaitableEvent>();
            juce::MessageManager::callAsync ([answered] { answered->signal(); });
            // A question still open when the test stops asking is not counted.
            bool answer = false;
            while (! stopping_ && ! (answer = answered->wait (kPauseMs)))
            {
            }
            if (! answer)
                break;
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - asked);
            slowestMs_ = std::max (slowestMs_.load(), static_cast<int> (waited.count()));
            ++answers_;
            std::this_thread::sleep_for (std::chrono::milliseconds (kPauseMs));
        }
    }

    std::atomic<bool> stopping_ { false };
    std::atomic<int> answers_ { 0 };
    std::atomic<int> slowestMs_ { 0 };
    std::thread thread_;
};
} // namespace velka::test
