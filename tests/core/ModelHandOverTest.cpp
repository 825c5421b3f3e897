// The model hand-over from the message side to the audio thread: versions,
// a busy lock, re-adoption after set-up, and three threads at once (automation
// writer, message-side editor and publisher, audio-side adopter); the
// ThreadSanitizer build proves the last one free of data races.

#include "core/Model.h"
#include "core/ModelHandOver.h"
#include "core/ParameterMirror.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace zib::velka
{
namespace
{
Model doubles()
{
    Model m;
    m.applyConfig (configDoubles());
    return m;
}

bool same (const Model& a, const Model& b) { return std::memcmp (&a, &b, sizeof (Model)) == 0; }

TEST (ModelHandOver, FirstBlockAdoptsThePublishedCopyAndLaterOnlyNewVersions)
{
    const Model initial = doubles();
    ModelHandOver handOver (initial);
    Model audio; // constructor defaults until the first block
    EXPECT_FALSE (same (audio, initial));

    handOver.requestReadoption();
    EXPECT_TRUE (handOver.adopt (audio));
    EXPECT_TRUE (same (audio, initial));
    EXPECT_FALSE (handOver.adopt (audio)) << "nothing new was published";

    Model edited = initial;
    edited.rings[1].k = 5;
    handOver.publish (edited);
    EXPECT_EQ (handOver.version(), 1);
    EXPECT_TRUE (handOver.adopt (audio));
    EXPECT_EQ (audio.rings[1].k, 5);
    EXPECT_EQ (handOver.adoptedVersion(), 1);

    // Set-up forces the published copy in again, even without a new version.
    audio.rings[1].k = 2;
    handOver.requestReadoption();
    EXPECT_TRUE (handOver.adopt (audio));
    EXPECT_EQ (audio.rings[1].k, 5);
    EXPECT_TRUE (same (handOver.published(), edited));
}

TEST (ModelHandOver, ABusyLockKeepsTheOldCopyUntilALaterBlock)
{
    ModelHandOver handOver (doubles());
    Model audio = doubles();
    handOver.requestReadoption();
    ASSERT_TRUE (handOver.adopt (audio));

    Model edited = doubles();
    edited.centre.rate = 9;
    handOver.publish (edited);

    handOver.lock().lock(); // the message side is mid-copy
    EXPECT_FALSE (handOver.adopt (audio));
    EXPECT_EQ (audio.centre.rate, 4);
    handOver.lock().unlock();

    EXPECT_TRUE (handOver.adopt (audio));
    EXPECT_EQ (audio.centre.rate, 9);
}

// Automation on one thread, window edits and publications on another, blocks
// on a third. Each record the audio side adopts must be one whole published
// model (never a torn mix), and the last automated value must arrive.
TEST (ModelHandOver, AutomationEditsAndBlocksOnThreeThreadsStayConsistent)
{
    Model message = doubles();
    message.rings[0].note = 0;
    message.centre.note = 0;
    ModelHandOver handOver (message);
    ParameterQueue queue;
    std::atomic<bool> done { false };
    constexpr int kEdits = 4000;
    constexpr int kAutomation = 20000;
    const int stepsParam = parameterIndex ("n2");

    std::thread automation ([&] {
        for (int i = 0; i < kAutomation; ++i)
            queue.push (stepsParam, static_cast<float> (kMinSteps + i % (kMaxSteps - kMinSteps + 1)));
        queue.push (stepsParam, 13.0f);
    });

    std::atomic<int> torn { 0 };
    std::atomic<int> adoptions { 0 };
    std::thread audioThread ([&] {
        Model audio;
        // One more pass after the message side is done, so a thread that was
        // starved for the whole run still adopts the final publication.
        for (bool last = false; ! last;)
        {
            last = done.load (std::memory_order_acquire);
            if (handOver.adopt (audio))
            {
                adoptions.fetch_add (1, std::memory_order_relaxed);
                // The window writes the same counter into two fields of one record.
                if (audio.rings[0].note != audio.centre.note)
                    torn.fetch_add (1, std::memory_order_relaxed);
            }
            queue.applyQueued (audio);
            std::this_thread::yield();
        }
    });

    for (int i = 0; i < kEdits; ++i)
    {
        const auto mask = queue.drainInto (message);
        message.rings[0].note = i % 128;
        message.centre.note = i % 128;
        handOver.publish (message);
        queue.markPublished (mask);
    }
    automation.join();
    const auto mask = queue.drainInto (message);
    handOver.publish (message);
    queue.markPublished (mask);
    done.store (true, std::memory_order_release);
    audioThread.join();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_GT (adoptions.load(), 0);
    EXPECT_EQ (message.rings[2].n, 13);
    EXPECT_EQ (handOver.published().rings[2].n, 13);
    EXPECT_EQ (handOver.version(), kEdits + 1);
}
} // namespace
} // namespace zib::velka
