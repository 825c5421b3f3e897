// A pad that loops its sample (or plays it back and forth) goes on sounding
// until something releases it. When the host's transport stops, and when it
// jumps, the plug-in releases such voices itself, window open or not: each
// finishes the pass it plays with its release fade, and the output falls
// silent. Every note-on still has its note-off.

#include "plugin/ProcessorTestKit.h"
#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using namespace zib::test;

constexpr int kPadFrames = 4800; // a tenth of a second at the test rate: one pass of the loop
constexpr int kBlock = 512;
constexpr int kLatency = 520;
constexpr float kSilence = 3.1623e-5f; // -90 dBFS
constexpr std::int64_t kBar = 96000; // 120 BPM

enum class StopAt
{
    midRepeat, // a beat and a bit into the second repeat
    wrap,      // the block that ends where the host wraps
    jump,      // no stop: the host jumps out of the loop and plays on
};

struct Case
{
    const char* name;
    int loopMode; // the pad's "loop": 1 loop, 2 ping-pong
    bool editorOpen;
    StopAt stop;
};

class HostStop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pack.add ("pad.wav", kPadFrames);
        const auto loaded = host.load (juce::File (VELKA_VST3_BUNDLE));
        ASSERT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
        host.prepare (kTestRate, kBlock, 10.0);
    }

    void TearDown() override
    {
        if (host.editorWindow() != nullptr)
            host.closeEditor();
    }

    // The centre plays pad 0 on every beat; pad 0 holds the sample in the loop mode.
    void loadLoopingPad (int loopMode)
    {
        auto model = doublesModel();
        for (auto& ring : model.rings)
            ring.pads = 0;
        host.setPluginState (blockOf (stateText (model, "0=pad.wav\n")));
        auto document = documentOf (textOf (host.getPluginState()));
        auto* pads = document.getProperty ("pads", {}).getArray();
        ASSERT_NE (pads, nullptr);
        ASSERT_TRUE (pads->getReference (0).getProperty ("file", {}).toString().isNotEmpty());
        pads->getReference (0).getDynamicObject()->setProperty ("loop", loopMode);
        host.setPluginState (blockOf (juce::JSON::toString (document, true, 15).toStdString()));
        ASSERT_EQ (static_cast<int> (documentOf (textOf (host.getPluginState())).getProperty ("pads", {})[0].getProperty ("loop", -1)),
                   loopMode);
    }

    // Blocks as the host plays them, the window's tick running between them
    // when it is open.
    void run (std::int64_t samples, bool editorOpen)
    {
        for (int b = 0; samples > 0; ++b, samples -= kBlock)
        {
            host.process (static_cast<int> (std::min<std::int64_t> (samples, kBlock)));
            if (editorOpen && b % 8 == 0)
                pumpMessages (1);
        }
    }

    float peak (std::int64_t from, std::int64_t to) const
    {
        float p = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (auto i = from; i < to; ++i)
                p = std::max (p, std::abs (host.capturedChannel (ch)[i]));
        return p;
    }

    PackFolder pack;
    Vst3TestHost host;
};

TEST_F (HostStop, LoopingPadsFallSilentWhenTheHostStopsOrJumps)
{
    const Case cases[] {
        { "loop, stopped mid-repeat", 1, false, StopAt::midRepeat },
        { "loop, stopped at the wrap", 1, false, StopAt::wrap },
        { "loop, a jump", 1, false, StopAt::jump },
        { "ping-pong, stopped mid-repeat", 2, false, StopAt::midRepeat },
        { "ping-pong, stopped at the wrap", 2, false, StopAt::wrap },
        { "ping-pong, a jump", 2, false, StopAt::jump },
        { "loop, editor open, stopped mid-repeat", 1, true, StopAt::midRepeat },
        { "loop, editor open, stopped at the wrap", 1, true, StopAt::wrap },
        { "ping-pong, editor open, stopped mid-repeat", 2, true, StopAt::midRepeat },
        { "ping-pong, editor open, a jump", 2, true, StopAt::jump },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.editorOpen && host.editorWindow() == nullptr)
        {
            ASSERT_NE (host.openEditor(), nullptr);
            pumpMessages (200);
        }
        loadLoopingPad (c.loopMode);

        // The host loops a bar with its latency, as a DAW does.
        host.clearCapture();
        const auto captureStart = host.samplesProcessed();
        auto& t = host.transport();
        t.looping = t.wrapsLoop = true;
        t.latencySamples = kLatency;
        t.loopStartQ = 0.0;
        t.loopEndQ = 4.0;
        host.play (120.0, 0.0);
        t.timeInSamples = kLatency;
        if (c.stop == StopAt::wrap)
            while (host.loopWraps().empty())
                run (kBlock, c.editorOpen);
        else
            run (kBar + 24000 + 5000, c.editorOpen);
        const auto stoppedAt = host.samplesProcessed() - captureStart;
        ASSERT_GT (peak (stoppedAt - 24000, stoppedAt), 0.05f) << "the pad sounds before the stop";

        // A jump lands just past beat 12 and plays on short of beat 13: no
        // hit falls there (the centre plays on the beats).
        const std::int64_t after = c.stop == StopAt::jump ? 14400 : 2 * 48000;
        if (c.stop == StopAt::jump)
        {
            t.looping = t.wrapsLoop = false;
            t.ppqPosition = 12.3;
        }
        else
        {
            host.stop();
        }
        run (after, c.editorOpen);

        // The pass each voice plays, its release fade and a block to spare.
        const auto silentFrom = stoppedAt + kPadFrames + 2 * kBlock;
        EXPECT_LT (peak (silentFrom, host.samplesProcessed() - captureStart), kSilence)
            << "still sounding " << (silentFrom - stoppedAt) << " samples after the " << (c.stop == StopAt::jump ? "jump" : "stop");
        if (c.stop == StopAt::jump)
        {
            host.stop();
            host.process (kBlock);
        }
        expectBalanced (notesOf (host));
        t.looping = t.wrapsLoop = false;
    }
}
} // namespace
